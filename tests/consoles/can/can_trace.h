// The trace ring's CAN records as frames (direction, identifier, data bytes), for the tests that
// look at what a run logged.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "device/frame_layouts.h"
#include "device/trace_ring.h"

namespace vq::test {

struct SeenCanFrame {
  int direction;
  uint32_t id;
  std::vector<uint8_t> data;
};

// Every CAN record of the ring, oldest first.
inline std::vector<SeenCanFrame> CanTrace() {
  std::vector<SeenCanFrame> seen;
  for (int32_t row = 0; row < g_TraceCount.load(); ++row) {
    const MessageRecord& r = g_TraceRecords[TraceRowToIndex(row)];
    if (r.busType != kBusCan) continue;
    const CanFrameImage f = CanFrameImage::Decode(r.data);
    seen.push_back({r.direction, f.Identifier(),
                    std::vector<uint8_t>(f.data.begin(), f.data.begin() + std::min<int>(f.Dlc(), 8))});
  }
  return seen;
}

inline size_t CountCanTrace(const std::function<bool(const SeenCanFrame&)>& pred) {
  size_t n = 0;
  for (const SeenCanFrame& s : CanTrace()) n += pred(s) ? 1 : 0;
  return n;
}

}  // namespace vq::test
