// Worker threads and the user interface's wait for them. A worker is a plain procedure taking one
// pointer and returning 0, started at the highest priority the system grants (a refusal to raise
// it is not an error). The user-interface thread waits for a worker's end through an EventPump,
// so that a message box the worker has asked the user-interface thread to show can still be
// answered while it waits.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace vq {

using ThreadProc = uint32_t (*)(void* param);

// Keeps the waiting thread's events flowing. The Qt one processes pending events; the plain one
// only sleeps briefly.
class EventPump {
 public:
  virtual ~EventPump() = default;
  // Handles what is pending, or waits a little (at most a few milliseconds) when nothing is.
  virtual void Pump() = 0;
};

class PlainEventPump : public EventPump {
 public:
  void Pump() override;
};

// The event pump that waits on the user-interface thread use; the application installs the Qt one.
void SetUiEventPump(EventPump* pump);
EventPump& UiEventPump();

class WorkerThread {
 public:
  WorkerThread() = default;
  ~WorkerThread();
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Starts `proc(param)`. Returns false when the thread could not be created. A previous thread
  // must have been joined (Join) first.
  bool Start(ThreadProc proc, void* param, bool highestPriority);
  // True once started and not yet joined.
  bool Started() const { return thread_.joinable(); }
  // True once the procedure has returned (or nothing was started).
  bool Finished() const { return !thread_.joinable() || done_.load(std::memory_order_acquire); }
  // Waits for the procedure's end, pumping events meanwhile, then joins. An event handler that
  // joins the same worker while this waits (same thread, re-entrantly) is harmless.
  void Join(EventPump& pump);

 private:
  std::thread thread_;
  std::atomic<bool> done_{true};
};

// Raises the calling thread to the highest priority the system grants; silently keeps the
// current one when that is refused.
void RaiseCurrentThreadPriority();

}  // namespace vq
