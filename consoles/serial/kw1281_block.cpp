#include "consoles/serial/kw1281_block.h"

#include <algorithm>

#include "device/trace_ring.h"

namespace vq {

uint8_t Kw1281LenByte(size_t dataLength) {
  return static_cast<uint8_t>(std::min(dataLength, kKw1281MaxData) + 2);
}

std::vector<uint8_t> Kw1281Block(uint8_t counter, const std::vector<uint8_t>& data) {
  const size_t length = std::min(data.size(), kKw1281MaxData);
  std::vector<uint8_t> block;
  block.reserve(length + 3);
  block.push_back(Kw1281LenByte(length));
  block.push_back(counter);
  block.insert(block.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
  block.push_back(kKw1281Etx);
  return block;
}

void Kw1281KeepAliveWait::Sent(int32_t sequence) {
  pending_ = true;
  mark_ = sequence;
}

bool Kw1281KeepAliveWait::Blocks(int32_t sequence) {
  if (!pending_) return false;
  // Waiting while fewer than two records followed the mark, counted across the numbers' wrap. A
  // number that cannot follow the mark (the trace was emptied) ends the wait, so a Send is never
  // refused for good.
  const int64_t appended = TraceAppendsBetween(mark_, sequence);
  const bool waiting = appended >= 0 && appended < 2;
  if (!waiting) pending_ = false;
  return waiting;
}

}  // namespace vq
