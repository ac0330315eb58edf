/*
 * Gives the steady clock's milliseconds cut to 32 bits, or a frozen value once SetManualClock has
 * run.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>

namespace vq {

namespace {
std::atomic<bool> g_manual{false};
std::atomic<uint32_t> g_manualValue{0};
}  // namespace

uint32_t timeGetTime() {
  if (g_manual.load(std::memory_order_acquire)) return g_manualValue.load(std::memory_order_relaxed);
  auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SetManualClock(uint32_t ms) {
  g_manualValue.store(ms, std::memory_order_relaxed);
  // Stored after the value: a reader whose acquire load sees the flag also sees that value.
  g_manual.store(true, std::memory_order_release);
}

void UseSystemClock() { g_manual.store(false, std::memory_order_release); }

}  // namespace vq
