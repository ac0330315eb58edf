// The LIN console's profile: the UART engine's start values in LIN mode, the engine part of its
// register download (the ID table and the LACKB buffers follow it, lin_registers.h) and its
// register panel with its texts and timing rules.
#pragma once

#include "consoles/serial/kline_profile.h"

namespace vq {

const KLineConsoleProfile& LinProfile();

}  // namespace vq
