// The asynchronous byte decoder over captured K-line edges: start bit, 8 data bits least
// significant first, optional parity, stop bit, sampled in the middle of each bit from the start
// edge. Edge 0 is a falling edge and edges alternate, so the interval from edge i to edge i + 1 is
// low when i is even. Nothing here reads a stamp at or past `count`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "logic/logic_timing.h"

namespace vq {

enum DecodeResult : int {
  DECODE_END = -1,      // the stamps ran out inside the character
  DECODE_OK = 0,        // a byte without error
  DECODE_ERROR = 1,     // a byte with a timing, parity or stop-bit error
  DECODE_GAP = 2,       // an idle interval, or a low too long for a character (not LIN)
  DECODE_BREAK = 4,     // LIN: a low too long for a character
  DECODE_UNSYNCED = 5,  // an edge before the first character start
};

// What one decoder step found at edge `edge`.
struct DecodedMark {
  int32_t edge = 0;
  int32_t next = 0;    // the edge the following step starts from
  uint64_t value = 0;  // the byte (OK, ERROR) or the interval's duration in us (the others)
  int8_t result = DECODE_END;
};

// One decoder step at edge `a` (a + 1 < count). For DECODE_OK and DECODE_ERROR `next` is the edge
// where the final high run begins (so the following step reports the idle gap) or the edge after
// a low stop bit; for the other results it is a + 1. `openEnded` is set when the character reached
// the last stamp held, whose interval is taken as lasting (the result may change once more stamps
// arrive).
DecodeResult DecodeByte(const uint32_t* stamps, int count, int firstFrame, const LogicTiming& t,
                        int a, int& next, uint64_t& value, bool* openEnded = nullptr);

// The first edge to decode for a view that starts at edge `firstIndex`: walks the capture from its
// beginning one character at a time to the first falling edge at or after `firstIndex` whose low
// is not longer than a character. Returns `count` when the walk runs out of stamps before it.
int FindFirstFrame(const uint32_t* stamps, int count, int firstIndex, const LogicTiming& t);

// The decoder steps of a whole capture, from edge 0 (edges before the first character start are
// unsynced), made once and extended as stamps arrive. Marks are ordered by edge.
class CaptureDecoder {
 public:
  // Decodes what is new since the last call with the same timing; everything again when the
  // timing changed or the stamps are fewer than before (a new capture or a load).
  void Update(const uint32_t* stamps, int count, const LogicTiming& t);
  void Reset();
  const std::vector<DecodedMark>& Marks() const { return marks_; }
  int FirstFrame() const { return firstFrame_; }
  // The index of the first mark whose edge is at or after `edge`.
  size_t FirstMarkAtOrAfter(int edge) const;

 private:
  std::vector<DecodedMark> marks_;
  LogicTiming timing_{};
  bool valid_ = false;
  int count_ = 0;
  int firstFrame_ = 0;
  int resume_ = 0;      // the edge the next step starts from
  size_t settled_ = 0;  // marks that no later stamp can change
};

}  // namespace vq
