// The KW1281 console's profile: its register image's start values, its download plan and its
// register panel with its texts and timing rules.
#pragma once

#include <cstdint>

#include "consoles/serial/kline_profile.h"

namespace vq {

const KLineConsoleProfile& Kw1281Profile();

// The profile's parts under their own names.
KLineRegisterImage Kw1281DefaultImage();
DownloadPlan Kw1281DownloadPlan(const KLineRegisterImage& image, uint8_t reg3C);

}  // namespace vq
