#include "device/worker.h"

#include <cstring>

#include "device/usb_link.h"

namespace vq {

std::atomic<int> g_MultiFrameSendPending{0};
std::atomic<int> g_RegWriteRequest{0};

WorkerThread& WorkerThreadObject() {
  static WorkerThread worker;
  return worker;
}
WorkerThread& g_WorkerThread = WorkerThreadObject();

void ReapFinishedWorker() {
  WorkerThread& worker = WorkerThreadObject();
  if (worker.Started() && worker.Finished()) worker.Join(UiEventPump());
}

void WaitForEndingWorker(EventPump& pump) {
  WorkerThread& worker = WorkerThreadObject();
  if (g_ProtocolRunning.load(std::memory_order_acquire) == 0 && worker.Started()) worker.Join(pump);
}

namespace {

// The body of the one worker. Written only by StartWorker while no worker thread exists (a
// previous one has been joined), read only by that worker: thread creation orders the two.
WorkerBody& CurrentBody() {
  static WorkerBody body;
  return body;
}

uint32_t RunCurrentBody(void*) { return CurrentBody()(); }

}  // namespace

void ClearRunRequests() {
  g_SendFrameRequest.store(0, std::memory_order_release);
  g_MultiFrameSendPending.store(0, std::memory_order_release);
  g_RegWriteRequest.store(0, std::memory_order_release);
}

bool StartWorker(WorkerBody body, bool highestPriority) {
  if (!body) return false;
  WorkerThread& worker = WorkerThreadObject();
  if (worker.Started()) {
    if (!worker.Finished() && g_ProtocolRunning.load(std::memory_order_acquire) != 0) return false;
    // A worker that ended by itself: with its run flag clear it is at most showing its box or
    // sending its stop packet, so it ends soon; keep the user interface's events flowing meanwhile.
    worker.Join(UiEventPump());
  }
  // Requests a failed run left behind would otherwise go out in the first pass of this one: a
  // frame queued for another console, or against settings that have changed since.
  ClearRunRequests();
  // The flag is set before the thread exists, so that the worker's first test finds it set.
  CurrentBody() = std::move(body);
  g_ProtocolRunning.store(1, std::memory_order_release);
  if (!worker.Start(&RunCurrentBody, nullptr, highestPriority)) {
    g_ProtocolRunning.store(0, std::memory_order_release);
    return false;
  }
  return true;
}

void StopWorker(EventPump& pump) {
  WorkerThread& worker = WorkerThreadObject();
  if (g_ProtocolRunning.load(std::memory_order_acquire) == 0) {
    ReapFinishedWorker();
    return;
  }
  g_ProtocolRunning.store(0, std::memory_order_release);
  // The worker may be waiting in a read, or in a message box the user-interface thread shows:
  // keep that thread's events flowing until it has sent its stop packet and returned.
  worker.Join(pump);
  g_SendFrameRequest.store(0, std::memory_order_release);
}

bool QueueTxPacket(const uint8_t* packet, size_t length) {
  if (packet == nullptr || length == 0 || length > kPacketSize) return false;
  // Only this side sets the flag, and the worker reads the buffer only while it is set: a clear
  // flag (acquire) means the worker is done with the previous packet.
  if (g_SendFrameRequest.load(std::memory_order_acquire) != 0) return false;
  std::memcpy(g_TxFramePacket, packet, length);
  g_SendFrameRequest.store(1, std::memory_order_release);
  return true;
}

}  // namespace vq
