// The trace ring filled as a run leaves it, for the monitor benchmarks.
#pragma once

#include <cstdint>
#include <cstring>

#include "device/frame_layouts.h"
#include "device/trace_ring.h"

namespace vq::bench {

// Fills the ring with `count` records of mixed kinds (K-line, CAN, J1850, error reports).
inline void FillRing(int32_t count) {
  ResetTrace();
  const uint8_t can[] = {0x02, 0x01, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00};
  for (int32_t i = 0; i < count; ++i) {
    MessageRecord& r = BeginTraceAppend();
    std::memset(r.data, 0, sizeof r.data);
    r.time = static_cast<uint32_t>(1000 + i * 3);
    r.direction = static_cast<uint8_t>(i & 1);
    switch (i % 4) {
      case 0:
        r.busType = kBusUart;
        r.info = KLineFrameHeader::Make(24, kInitNone).word;
        for (int b = 0; b < 24; ++b) r.data[b] = static_cast<uint8_t>(i + b);
        break;
      case 1:
        r.busType = kBusCan;
        r.info = 0;
        CanFrameImage::Extended(0x18DB33F1, 8, can).Encode(r.data);
        break;
      case 2: {
        r.busType = kBusJ1850;
        r.info = 0;
        const uint8_t j[] = {0x84, 0x16, 0, 0x20, 0x68, 0x6A, 0xF1, 0x01, 0x00, 0x17, 0x41};
        std::memcpy(r.data, j, sizeof j);
        break;
      }
      default:
        r.busType = kBusError;
        r.info = 0;
        r.data[3] = 0x30;
        r.data[4] = 0x21;
        break;
    }
    CommitTraceAppend();
  }
}

}  // namespace vq::bench
