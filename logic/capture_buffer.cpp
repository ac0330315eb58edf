/*
 * Copies stamps into the fixed array, then publishes the new count, so a reader's acquire load of
 * the count only covers stamps already written.
 */
#include "logic/capture_buffer.h"

#include <algorithm>
#include <cstring>

namespace vq {

LogicCapture::LogicCapture() : stamps_(new uint32_t[kLogicCapacity]) {}

bool LogicCapture::Append(const uint32_t* stamps, int n) {
  if (n <= 0) return true;
  const int count = count_.load(std::memory_order_relaxed);
  const int room = kLogicCapacity - count;
  // With 999,998 held and n = 5, room is 2, so two stamps are kept and false is returned.
  const int stored = std::min(n, room);
  if (stored > 0) {
    std::memcpy(stamps_.get() + count, stamps, static_cast<size_t>(stored) * sizeof(uint32_t));
    count_.store(count + stored, std::memory_order_release);
  }
  return stored == n;
}

void LogicCapture::Assign(const uint32_t* stamps, int n) {
  n = std::clamp(n, 0, kLogicCapacity);
  if (n > 0) std::memcpy(stamps_.get(), stamps, static_cast<size_t>(n) * sizeof(uint32_t));
  count_.store(n, std::memory_order_release);
}

}  // namespace vq
