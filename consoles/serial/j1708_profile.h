// The SAE J1708 console's profile: its register image's start values, its download plan and its
// register panel with its texts and timing rules.
#pragma once

#include <cstdint>

#include "consoles/serial/kline_profile.h"

namespace vq {

const KLineConsoleProfile& J1708Profile();

// The profile's parts under their own names.
KLineRegisterImage J1708DefaultImage();
DownloadPlan J1708DownloadPlan(const KLineRegisterImage& image, uint8_t reg3C);

}  // namespace vq
