// The capture buffer: up to 1,000,000 edge time stamps, appended by the capture worker and read by
// the user-interface thread. The worker alone appends while a capture runs; the count is published
// after the stamps it covers (release), so a reader that loads it (acquire) sees a whole prefix.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vq {

constexpr int kLogicCapacity = 1000000;

class LogicCapture {
 public:
  LogicCapture();

  const uint32_t* Stamps() const { return stamps_.get(); }
  int Count() const { return count_.load(std::memory_order_acquire); }

  // Appends up to the room left; returns false when a stamp did not fit (the buffer is full).
  bool Append(const uint32_t* stamps, int n);
  // Empties the buffer (not while a capture appends).
  void Clear() { count_.store(0, std::memory_order_release); }
  // Replaces the contents with `n` stamps (at most the capacity; not while a capture appends).
  void Assign(const uint32_t* stamps, int n);

 private:
  std::unique_ptr<uint32_t[]> stamps_;
  std::atomic<int> count_{0};
};

}  // namespace vq
