/*
 * Turns the text of the K-line period edits into millisecond periods and builds the UiUpdate that
 * corrects a period that is too small, either while typing or when the edit loses the focus.
 */
#include "consoles/serial/data_entry.h"

#include <algorithm>
#include <climits>

#include "consoles/serial/kline_validators.h"

namespace vq {

int PeriodFieldValue(const std::string& text) {
  // The clamp is done in 64 bits so that a long run of digits gives INT_MAX instead of wrapping
  // around, and a value below 0 gives 0.
  return static_cast<int>(std::clamp<int64_t>(LeadingDecimalValue(text), 0, INT_MAX));
}

UiUpdate ReadLoopPeriod(const std::string& text, int& periodMs, const char* minimumText) {
  UiUpdate update;
  periodMs = PeriodFieldValue(text);
  if (periodMs == 0) {
    periodMs = 1;
    update.Box(minimumText);
  }
  return update;
}

UiUpdate RaiseToMinimumPeriod(int controlId, int& periodMs, int minimumMs, const char* minimumText) {
  UiUpdate update;
  if (periodMs < minimumMs) {
    periodMs = minimumMs;
    update.SetText(controlId, std::to_string(periodMs));
    update.Box(minimumText);
  }
  return update;
}

}  // namespace vq
