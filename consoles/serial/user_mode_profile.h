// The ISO 9141 user-mode console's profile: its register image's start values, its download plan
// and its register panel with its texts and timing rules.
#pragma once

#include "consoles/serial/kline_profile.h"

namespace vq {

const KLineConsoleProfile& UserModeProfile();

}  // namespace vq
