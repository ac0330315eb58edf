// The millisecond clock that stamps trace records and times simulator waits: a uint32 count of
// milliseconds that wraps after 49.7 days. Tests can freeze it at a value of their choosing.
#pragma once

#include <cstdint>

namespace vq {

uint32_t timeGetTime();

// Tests: every reading returns `ms` until UseSystemClock() is called.
void SetManualClock(uint32_t ms);
void UseSystemClock();

}  // namespace vq
