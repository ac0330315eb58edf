// The exchange loop every worker runs while a console owns the board. The workers themselves live
// with their console families (the K-line workers in consoles/serial/kline_worker.h).
//
// One pass: write the queued packet (g_SendFrameRequest set) or the poll, read the reply (up to 268
// bytes, 1500 ms), stop on the protection flag, release the queued packet on REPLY_TX_DONE, and
// append what the reply carries to the trace ring. No sleep: the board's replies set the pace.
// Numbered as the loop's steps:
//   1  on entry, nothing but step 11 unless g_ProtocolRunning is set
//   2  queued packet -> step 3; otherwise write the poll            (texts.poll)
//   3  K: a UART-engine frame packet waits for register 0x31 bit 7 clear; while busy the poll goes
//      out instead and the frame stays queued                      (texts.busyPoll)
//   4  write the queued packet                                      (texts.send)
//      K: a UART-engine frame packet is logged and released at once; no read in this pass
//   5  read the reply                                               (texts.read)
//   6  REPLY_KLINE_PROTECTION ends the run                          (texts.protection)
//   7  REPLY_TX_DONE releases the packet this pass wrote (and logs it unless it is a J1850 frame,
//      which the board reports back as an event)
//   8  word 0: nothing; flag 0x10: one received byte frame; otherwise the event records, all
//      stamped with one reading of the clock
//   9  next pass while g_ProtocolRunning is set
//   10 failure: clear g_ProtocolRunning, show the exit text (exclamation box, on this thread)
//   11 CMD_STOP, always
//
// Every other worker of the system is this loop with some of the hooks below set: a step before
// each pass (LIN register writes, CAN long transfers), its own send step (simulators), the reply
// payload rule (CAN: event records only; J1850: byte frames ignored), what a received byte frame or
// event record does before it is counted into the ring (KW1281 block counter, LIN slave response,
// TP2.0 answers, simulator matching), whether REPLY_TX_DONE releases the queued packet, its own
// reply handling (logic analyser) and its exit texts.
//
// A worker is a procedure of its console family that fills WorkerHooks and calls RunExchangeLoop;
// the hooks reach the logic object the worker serves through their captures (BindWorker gives the
// procedure that object, typed). The thread priority is not a property of the loop: the same
// procedure runs at the highest priority for most consoles and at normal priority for J1708, so
// each console passes it to StartWorker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "device/frame_layouts.h"
#include "device/trace_ring.h"

namespace vq {

// The texts with which a worker ends a run, one per failing step.
struct ExitTexts {
  const char* poll;        // step 2: the poll could not be written
  const char* busyPoll;    // step 3: the poll written instead of a held-back frame failed
  const char* send;        // step 4: the queued packet could not be written
  const char* read;        // step 5: no reply (read failed or timed out)
  const char* protection;  // step 6: REPLY_KLINE_PROTECTION
};

// The texts of a worker that names none of its own (the UART-engine consoles' texts).
extern const ExitTexts kDeviceExitTexts;

// Where the send step (steps 3 and 4) leaves the pass.
enum class SendOutcome {
  kRead,       // the queued packet was written: read its reply (step 7 may release it)
  kPoll,       // write the poll (texts.poll on failure), then read
  kPollBusy,   // the packet is held back: write the poll (texts.busyPoll on failure), then read
  kEndPass,    // the packet was written and released: no read in this pass (step 9)
  kEndRun,     // the run ends (with the text given to ExchangeLoop::Fail, or silently)
};

// What becomes of a record a hook was shown before it is counted into the ring.
enum class RecordAction {
  kAppend,  // count it into the ring
  kDrop,    // leave it out
  kEndRun,  // leave it and the rest of the reply out and end the run (ExchangeLoop::Fail first)
};

// How step 8 reads a reply's payload.
enum class ReplyPayloadRule {
  kByteFrameOrEvents,      // flag 0x10: one byte frame; otherwise event records (UART engine)
  kEventsOnly,             // flag 0x10 not looked at: the word counts event records (CAN)
  kEventsIgnoringFrames,   // a reply with flag 0x10 adds nothing; otherwise events (J1850)
};

// A busy bit read with CMD_READ_REGISTER before a packet may go out.
struct BusyBit {
  bool enabled = false;
  uint8_t reg = 0;
  uint8_t mask = 0;
};

class ExchangeLoop;

// The differences of one worker from the plain loop. Hooks are called on the worker thread; a hook
// given a record must not append to the ring itself (the record is a draft, copied into the ring's
// next slot only when the hook lets it be appended). Every hook is a std::function: an empty one
// means the plain loop's behaviour. A received record holds only what was received: every byte the
// reply does not state is zero. A record no hook looks at is built straight in its slot.
struct WorkerHooks {
  ExitTexts texts = kDeviceExitTexts;

  // Before step 1 (status lines, time-outs of the simulators).
  std::function<void(ExchangeLoop&)> onEnter;
  // Before step 2 of every pass. Returning false ends the run (exit text through Fail, or none).
  std::function<bool(ExchangeLoop&)> beforePass;

  // Steps 3 and 4 when g_SendFrameRequest is set. Empty: ExchangeLoop::SendQueuedPacket, which
  // uses the four settings below.
  std::function<SendOutcome(ExchangeLoop&)> sendQueued;
  // A packet that is logged and released right after its write, without reading in that pass.
  // Empty: UART-engine frame packets.
  std::function<bool(const uint8_t* packet)> isLoggedOnWrite;
  // The busy bit such a packet waits for (step 3). The UART engine: register 0x31, bit 7.
  BusyBit busyBit{true, 0x31, 0x80};
  // The sent record such a packet becomes (time and number are set by the loop). Empty:
  // FillUartFrameSentRecord.
  std::function<void(const uint8_t* packet, MessageRecord& record)> fillSentRecord;
  // After such a packet: poll and read in the same pass (LIN) instead of ending the pass.
  bool pollAfterLoggedWrite = false;

  // Step 7: REPLY_TX_DONE releases (and logs) a queued packet this pass wrote.
  bool txDoneReleases = true;

  // Step 8.
  ReplyPayloadRule payloadRule = ReplyPayloadRule::kByteFrameOrEvents;
  // Direction and bus type of a received event record. Empty: by its kind nibble.
  std::function<void(const uint8_t* event, uint8_t& direction, uint8_t& busType)> classifyEvent;
  // A received byte frame, filled as a received record (time, direction 1, bus type 1, the info
  // word as received but counting only the bytes read, those bytes), before it is counted; the
  // reply keeps the header word as it came.
  std::function<RecordAction(ExchangeLoop&, MessageRecord&, const ReplyPacket&)> onByteFrame;
  // One event record, filled (shared time, direction, bus type, info 0, 16 bytes), before it is
  // counted.
  std::function<RecordAction(ExchangeLoop&, MessageRecord&, const uint8_t* event)> onEventRecord;
  // Replaces step 8 wholly (the logic analyser's time stamps). Returning false ends the run.
  std::function<bool(ExchangeLoop&, const ReplyPacket&)> handleReply;

  // After step 10, before CMD_STOP (the simulators' "Stop" status line).
  std::function<void(ExchangeLoop&)> onLeave;
};

class ExchangeLoop {
 public:
  explicit ExchangeLoop(const WorkerHooks& hooks);

  // Steps 1 to 11. Returns the thread's result, 0.
  uint32_t Run();

  // ---- For hooks -----------------------------------------------------------------------------
  const WorkerHooks& Hooks() const { return hooks_; }
  // Ends the run at the end of the current step with this text (step 10).
  void Fail(const char* text);
  // Ends the run without a box (a helper that failed has shown its own).
  void EndRunSilently();
  bool Ending() const { return ending_; }
  // Reads a busy bit with ReadRegister. A failed read ends the run silently (ReadRegister showed
  // "Device Write Error!" or "Device Read Error!" itself) and returns false.
  bool ReadBusyBit(const BusyBit& bit, bool& busy);
  // The reply of this pass and the number of bytes read (0 before step 5).
  const ReplyPacket& Reply() const { return reply_; }
  int BytesRead() const { return bytesRead_; }

  // The default send step (steps 3 and 4).
  SendOutcome SendQueuedPacket();

  // Step 8 alone, on `bytesRead` bytes of a reply that steps 5 to 7 have already seen: what a pass
  // records from it (the benchmarks and the fuzz targets drive the record path with it). False
  // when the run ends.
  bool RecordReplyPayload(const uint8_t* reply, int bytesRead);

 private:
  bool Pass();
  void ReleaseQueuedPacket();
  bool RecordStep();
  bool RecordReply();
  bool AppendByteFrame();
  bool AppendEventRecords(size_t count);

  const WorkerHooks hooks_;
  bool ending_ = false;
  const char* exitText_ = nullptr;
  ReplyPacket reply_;
  int bytesRead_ = 0;
};

// Runs the loop with `hooks` on the calling thread (the body of every worker procedure).
uint32_t RunExchangeLoop(const WorkerHooks& hooks);

// ---- Pieces the workers share ----------------------------------------------------------------
// ['W' 0x57, 0x3F, ...]: a frame for the UART engine's FIFO.
bool IsUartEngineFramePacket(const uint8_t* packet);
// The record of a sent UART-engine frame packet: direction 0, bus type 1, info word = its
// KLineFrameHeader, data = its (length word - 2) frame bytes (at most 260). The initialisation
// bytes are the K-line workers' addition (consoles/serial/kline_worker.h).
void FillUartFrameSentRecord(const uint8_t* packet, MessageRecord& record);
// Direction and bus type of an event record by its kind: 2 J1850 (direction from byte 0 bit 7),
// 3 error report, any other CAN; the last two received.
void ClassifyEventByKind(const uint8_t* event, uint8_t& direction, uint8_t& busType);

}  // namespace vq
