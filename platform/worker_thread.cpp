#include "platform/worker_thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

namespace vq {

namespace {
PlainEventPump g_plainPump;
std::atomic<EventPump*> g_uiPump{nullptr};
}  // namespace

void PlainEventPump::Pump() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

void SetUiEventPump(EventPump* pump) { g_uiPump.store(pump); }

EventPump& UiEventPump() {
  EventPump* pump = g_uiPump.load();
  return pump ? *pump : g_plainPump;
}

void RaiseCurrentThreadPriority() {
  // A real-time class could starve the desktop if a worker ever spun; the best nice value the
  // process may take is the safe "highest priority". Without the right to lower it, keep it.
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  for (int nice = -20; nice < 0; nice += 5) {
    if (::setpriority(PRIO_PROCESS, tid, nice) == 0) return;
  }
}

WorkerThread::~WorkerThread() {
  if (thread_.joinable()) thread_.join();
}

bool WorkerThread::Start(ThreadProc proc, void* param, bool highestPriority) {
  if (thread_.joinable()) return false;
  done_.store(false, std::memory_order_release);
  try {
    thread_ = std::thread([this, proc, param, highestPriority] {
      if (highestPriority) RaiseCurrentThreadPriority();
      proc(param);
      done_.store(true, std::memory_order_release);
    });
  } catch (...) {
    done_.store(true, std::memory_order_release);
    return false;
  }
  return true;
}

void WorkerThread::Join(EventPump& pump) {
  if (!thread_.joinable()) return;
  while (!done_.load(std::memory_order_acquire)) pump.Pump();
  // An event handled while pumping (the main dialog's list timer reaping a worker that has ended)
  // may have joined the thread already.
  if (thread_.joinable()) thread_.join();
}

}  // namespace vq
