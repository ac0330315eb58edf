// A period typed in decimal in the user-frame consoles' loop and keep-alive edits.
#pragma once

#include <string>

namespace vq {

// The leading decimal value in milliseconds, kept within 0 and INT_MAX.
int PeriodFieldValue(const std::string& text);

}  // namespace vq
