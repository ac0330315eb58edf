// The period edits of the K-line family's loop, tester-present, keep-alive and keep-wake timers.
#pragma once

#include <string>

#include "app/console_ui.h"

namespace vq {

// The leading decimal value in milliseconds, kept within 0 and INT_MAX.
int PeriodFieldValue(const std::string& text);

// The loop period: a 0 becomes 1 with `minimumText` in a box; the edit keeps what was typed.
UiUpdate ReadLoopPeriod(const std::string& text, int& periodMs, const char* minimumText);

// A period edit losing the focus: a period below `minimumMs` becomes the minimum, the edit shows it
// and `minimumText` comes in a box.
UiUpdate RaiseToMinimumPeriod(int controlId, int& periodMs, int minimumMs, const char* minimumText);

}  // namespace vq
