// The ISO 14230 (KWP2000) console's profile: its register image's start values, its download plan and its
// register panel with its texts and timing rules.
#pragma once

#include <cstdint>

#include "consoles/serial/kline_profile.h"

namespace vq {

const KLineConsoleProfile& Iso14230Profile();

// The profile's parts under their own names.
KLineRegisterImage Iso14230DefaultImage();
DownloadPlan Iso14230DownloadPlan(const KLineRegisterImage& image, uint8_t reg3C);

}  // namespace vq
