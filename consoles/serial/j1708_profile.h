// The SAE J1708 console's profile: its register image's start values, its download plan and its
// register panel with its texts and timing rules.
#pragma once

#include "consoles/serial/kline_profile.h"

namespace vq {

const KLineConsoleProfile& J1708Profile();

}  // namespace vq
