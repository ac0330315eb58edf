// KW1281 blocks as the KW1281 console queues them: [LEN][CNT][data][ETX], LEN = data length + 2
// (LEN, CNT and the data: every byte but ETX), CNT the block counter, the block title first in
// the data, ETX 0x03. The chip adds nothing (no checksum); the frame header counts every byte.
// And the wait of a Send that follows a keep-alive block until the block and its answer are in
// the trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq {

constexpr uint8_t kKw1281Etx = 0x03;
// LEN is one byte: data + 2 must stay below 256, so a block carries at most 253 data bytes.
constexpr size_t kKw1281MaxData = 253;
constexpr size_t kKw1281MaxKeepAliveData = 16;
constexpr uint8_t kKw1281AckTitle = 0x09;

uint8_t Kw1281LenByte(size_t dataLength);
// [LEN][counter][data][ETX]; data beyond kKw1281MaxData is not taken.
std::vector<uint8_t> Kw1281Block(uint8_t counter, const std::vector<uint8_t>& data);

// A Send right after a keep-alive block waits until the trace has grown by two records (the block
// and its answer). The mark is taken from a counter that keeps moving while the ring is full (the
// trace's record number), not from the ring's count, which stops at its capacity.
class Kw1281KeepAliveWait {
 public:
  // A keep-alive block was queued while the next record number was `sequence`.
  void Sent(int32_t sequence);
  // Whether a Send at `sequence` must wait. When it need not, the mark is cleared.
  bool Blocks(int32_t sequence);
  void Clear() { pending_ = false; }
  bool Pending() const { return pending_; }

 private:
  bool pending_ = false;
  int32_t mark_ = 0;
};

}  // namespace vq
