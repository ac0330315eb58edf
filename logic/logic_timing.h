// The K-line analyser's units: edge time stamps in ticks of the board's free-running 32-bit counter
// (1 tick = 1.6 us), the baud and data-format choices, and the bit and character times the byte
// decoder measures against (each with a +3 % and a -3 % limit).
#pragma once

#include <cstdint>

namespace vq {

// Data formats (the radio group's index, also kept in .klg files).
enum LogicMode : int {
  kLogicNoParity = 0,
  kLogicOddParity = 1,
  kLogicEvenParity = 2,
  kLogicLin = 3,  // no parity; a low longer than a character is a break
};
constexpr int kLogicModeCount = 4;

// The baud list (index kept in .klg files) and the time-scale list (us per 5 pixels).
constexpr int kLogicBaudRates[] = {1200, 4800, 9600, 10400, 11520, 12800, 19200};
constexpr int kLogicBaudCount = 7;
constexpr int kLogicDefaultBaudIndex = 3;  // 10400
constexpr int kLogicTimeScales[] = {10, 50, 100, 200, 500, 1000, 2000, 5000, 10000};
constexpr int kLogicTimeScaleCount = 9;
constexpr int kLogicDefaultTimeScaleIndex = 1;  // 50 us

// Times in us, integer divisions as the decoder has always measured them.
struct LogicTiming {
  int baud = 10400;
  int mode = kLogicNoParity;
  int bitTime = 96;
  int bitTimeMax = 99;
  int bitTimeMin = 93;
  int frameTime = 961;  // 10 bits, 11 with parity
  int frameTimeMax = 989;
  int frameTimeMin = 932;
};

// `baud` above 0; `mode` one of LogicMode.
LogicTiming MakeLogicTiming(int baud, int mode);

// The ticks between two stamps: their difference modulo 2^32 (the counter wraps).
inline uint32_t StampDelta(uint32_t from, uint32_t to) { return to - from; }
// A tick count in us (16/10 us per tick), truncated; 64-bit, since ticks x 16 overflows 32 bits.
inline uint64_t TicksToUs(uint64_t ticks) { return ticks * 16u / 10u; }
// The duration of the interval between two stamps in us.
inline uint64_t IntervalUs(uint32_t from, uint32_t to) { return TicksToUs(StampDelta(from, to)); }

}  // namespace vq
