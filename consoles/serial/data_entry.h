// The period edits of the KW1281 and user-mode consoles' loop and keep-alive timers.
#pragma once

#include <string>

#include "app/console_ui.h"

namespace vq {

// The leading decimal value in milliseconds, kept within 0 and INT_MAX.
int PeriodFieldValue(const std::string& text);

// The loop period: a 0 becomes 1 with `minimumText` in a box; the edit keeps what was typed.
UiUpdate ReadLoopPeriod(const std::string& text, int& periodMs, const char* minimumText);

}  // namespace vq
