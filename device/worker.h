// Starting and stopping the one worker thread, and the one-slot mailbox through which the
// user-interface thread hands it a packet.
//
// Start (a console's Start handler, after its register download and CMD_START): clears a request
// flag a failed run may have left, sets g_ProtocolRunning, then starts the worker thread, so the
// worker's first test finds the flag set. Stop (a console's Stop handler): clears the flag, waits
// for the worker's end while the user interface's events keep flowing, clears g_SendFrameRequest.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/worker_thread.h"

namespace vq {

// The CAN consoles' second slot (long transfers) and the LIN console's register-write slot.
extern std::atomic<int> g_MultiFrameSendPending;
extern std::atomic<int> g_RegWriteRequest;

// The running worker (at most one). WorkerThreadObject() is safe to call during static
// initialisation; g_WorkerThread names the same object.
WorkerThread& WorkerThreadObject();
extern WorkerThread& g_WorkerThread;

// What the worker thread runs: a console family's worker procedure bound to the logic object it
// serves (BindWorker). Its result is the thread's result.
using WorkerBody = std::function<uint32_t()>;

// A worker procedure with its typed context: `proc(logic)` on the worker thread. The logic object
// outlives the run (a console's logic lives as long as its window, and Stop joins the worker).
template <typename T>
struct WorkerContextOf {
  using type = T;
};
template <typename Logic>
WorkerBody BindWorker(uint32_t (*proc)(Logic&), typename WorkerContextOf<Logic>::type& logic) {
  return [proc, &logic] { return proc(logic); };
}

// Drops the requests a failed run may have left (a queued frame, a CAN long transfer, a LIN
// register write), so none goes out in the first pass of the next run. Only while no worker runs.
void ClearRunRequests();
// Clears stale request flags, sets the run flag and starts `body` on the worker thread. Returns
// false (with the run flag cleared again) when the thread could not be created, when a worker
// still runs, or when `body` is empty.
bool StartWorker(WorkerBody body, bool highestPriority = true);
// Nothing while g_ProtocolRunning is 0 (a worker that ended by itself is only joined); otherwise
// clears it, waits for the worker with `pump` keeping events flowing, clears g_SendFrameRequest.
void StopWorker(EventPump& pump = UiEventPump());
// Joins a worker that has ended by itself (its run flag already clear). Safe to call any time.
void ReapFinishedWorker();
// Waits, with `pump` keeping events flowing, for a worker whose run flag is already clear but
// which may still be showing its failure box or sending its stop packet. Anything that talks to
// the board on the user-interface thread (a Start, a disconnect) calls this first, so the old
// worker's stop packet never follows the new start and the two never share a packet buffer.
void WaitForEndingWorker(EventPump& pump = UiEventPump());

// The mailbox: copies `length` bytes into g_TxFramePacket and sets g_SendFrameRequest, only while
// the flag is 0. Returns false (nothing changed) when a packet still waits.
bool QueueTxPacket(const uint8_t* packet, size_t length);

}  // namespace vq
