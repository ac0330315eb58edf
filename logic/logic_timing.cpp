/*
 * Derives the decoder's bit and frame times in microseconds, each with a ±3 % limit. At 10400 baud
 * without parity: bit 1000000/10400 = 96, frame 961, limits 989 and 932.
 */
#include "logic/logic_timing.h"

namespace vq {

LogicTiming MakeLogicTiming(int baud, int mode) {
  LogicTiming t;
  // A baud of 0 or less falls back to 10400, so the divisions never divide by zero.
  if (baud <= 0) baud = kLogicBaudRates[kLogicDefaultBaudIndex];
  t.baud = baud;
  t.mode = mode;
  t.bitTime = 1000000 / baud;
  t.bitTimeMax = 1030000 / baud;
  t.bitTimeMin = 970000 / baud;
  const bool parity = mode == kLogicOddParity || mode == kLogicEvenParity;
  t.frameTime = (parity ? 11000000 : 10000000) / baud;
  t.frameTimeMax = static_cast<int>(static_cast<unsigned>(t.frameTime) * 103u / 100u);
  t.frameTimeMin = static_cast<int>(static_cast<unsigned>(t.frameTime) * 97u / 100u);
  return t;
}

}  // namespace vq
