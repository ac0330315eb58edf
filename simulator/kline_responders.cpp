/*
 * Builds the exchange-loop hooks of the ISO 9141 and ISO 14230 responder threads, plus the send
 * step and event hooks shared with the J1850 and CAN responders. The K-line hooks keep a
 * three-state link in g_EcuSimInitState and refresh g_EcuSimLastActivity on every frame, event and
 * send. Before each pass, CheckTimeout drops the link back to state 0 once it has been quiet
 * longer than testerPresentMs. Received frames are matched against the item table only while
 * g_SendFrameRequest is 0. The frames a match leaves pending go out one per pass through
 * SendPendingResponse, which clears the flag once none is left. All status text goes through the
 * EcuSimRunContext.
 */
#include "simulator/kline_responders.h"

#include <algorithm>
#include <cstring>

#include "device/usb_link.h"
#include "consoles/serial/kline_worker.h"
#include "device/board_ops.h"
#include "device/worker.h"
#include "platform/clock.h"
#include "simulator/ecu_setups.h"
#include "simulator/sim_responses.h"

namespace vq {

// Set to 1 or 2 only by OnFrame and back to 0 by CheckTimeout; the console also resets it to 0
// before each run.
std::atomic<int> g_EcuSimInitState{0};
// Milliseconds from timeGetTime. CheckTimeout's unsigned subtraction stays correct when the
// counter wraps.
std::atomic<uint32_t> g_EcuSimLastActivity{0};

namespace ecu_sim_status {
const char* const kWaitingInit = "Waiting Initialization...";
const char* const kTimeout = "Timeout,Waiting Initialization...";
const char* const kWaitingRequest = "Waiting Request...";
const char* const kWaitingConnect = "Waiting 0x81 Connect Instuction...";
const char* const kStop = "Stop";
}  // namespace ecu_sim_status

namespace {

using namespace ecu_sim_status;

constexpr ExitTexts kIso9141Texts = {"Device Error! write 2", "Device Error! write 2", "Device Error! write 1",
                                     "Device Error! Read 1", "WM5810  K Protection, Stop!"};
constexpr ExitTexts kIso14230Texts = {"Device Error! write 2", "Device Error! write 2", "Device Error! write 1",
                                      "设Device Error! Read 1", "VQ2640 K Protection!"};

constexpr uint8_t kRegEcuRearm = 0x2C;
constexpr uint8_t kStartCommunication = 0x81;

// What differs between the two threads.
struct KLineProtocol {
  bool iso14230;
  const char* waitingAfterInit;   // state 0 -> 1
  const char* waitingAfterSend;   // no frame left
  const char* sending;            // frames pending after a match
};
const KLineProtocol kIso9141 = {false, "Waiting request...", "Waiting Requst...", "Sending Reponds..."};
const KLineProtocol kIso14230 = {true, kWaitingRequest, kWaitingRequest, "Sending Repond..."};

// Step 1 of a pass: the link falls back to waiting for an initialisation after the
// tester-present time without activity.
bool CheckTimeout(EcuSimRunContext& context) {
  // In state 0 the chip is already waiting for an initialisation, so there is nothing to time out.
  if (g_EcuSimInitState.load() == 0) return true;
  // Wraps correctly: with a last activity of 0xFFFFFF00 and a current time of 0x100, quiet is
  // 0x200, that is 512 ms.
  const uint32_t quiet = timeGetTime() - g_EcuSimLastActivity.load();
  // A quiet time equal to testerPresentMs still counts as alive; one millisecond more triggers the
  // fallback.
  if (quiet <= g_EcuSimParams.testerPresentMs) return true;
  context.SetStatus(kTimeout);
  // Clearing the pending flag lets OnFrame match requests again once the next initialisation
  // arrives.
  g_SendFrameRequest.store(0);
  board::WriteRegister(kRegEcuRearm, context.KLineModeByte());  // result ignored
  g_EcuSimInitState.store(0);
  // A timeout never ends the run, and the result of the re-arm write is ignored.
  return true;
}

// A K-line response frame: the 'W' 0x3F packet of table slot `index`, written and logged.
bool SendKLineFrame(int index) {
  // Sending counts as activity, so a long multi-frame answer does not run into the timeout.
  g_EcuSimLastActivity.store(timeGetTime());
  // A negative stored length becomes 0, which gives a 4-byte packet with no data; a length over
  // kPacketDataSize is cut to that size.
  const int32_t length =
      std::clamp<int32_t>(g_EcuSimRspFrameLengths[index], 0, static_cast<int32_t>(kPacketDataSize));
  g_TxFramePacket[0] = CMD_WRITE_DATA;
  g_TxFramePacket[1] = kDataTargetFrameFifo;
  WriteLe16(g_TxFramePacket + 2, static_cast<uint16_t>(length));
  std::memcpy(g_TxFramePacket + 4, g_EcuSimRspFrames[index], static_cast<size_t>(length));
  // A false return makes SendPendingResponse end the run with the send text; nothing is logged for
  // the failed frame.
  if (!board::WritePacket(static_cast<uint32_t>(length) + 4, g_TxFramePacket)) return false;
  MessageRecord& record = BeginTraceAppend();
  record.time = timeGetTime();
  FillKLineSentRecord(g_TxFramePacket, record);
  CommitTraceAppend();
  return true;
}

// Step 4 for a received byte frame (already filled as a received record).
RecordAction OnFrame(EcuSimRunContext& context, MessageRecord& record, const ReplyPacket& reply,
                     const KLineProtocol& protocol) {
  // Every received frame counts as activity, even one whose checksum is bad.
  g_EcuSimLastActivity.store(timeGetTime());
  const KLineFrameHeader header{record.info};
  // A frame with a nonzero checksum status is logged but never interpreted.
  if (header.ChecksumStatus()) return RecordAction::kAppend;
  const int state = g_EcuSimInitState.load();
  // In state 0 only an initialisation report changes the state: to 2 for ISO 14230 after a fast
  // init, otherwise to 1.
  if (state == 0) {
    if (header.InitKind() == kInitEcuSeen) {
      if (protocol.iso14230 && g_EcuSimFastInit.load()) {
        context.SetStatus(kWaitingConnect);
        g_EcuSimInitState.store(2);
      } else {
        context.SetStatus(protocol.waitingAfterInit);
        g_EcuSimInitState.store(1);
      }
    }
    return RecordAction::kAppend;
  }
  // Requests that arrive while an answer is still going out are logged and then dropped, not
  // queued.
  if (g_SendFrameRequest.load() != 0) return RecordAction::kAppend;  // still answering
  // The count never exceeds the bytes the reply actually carries; frames shorter than 5 bytes are
  // not matched.
  const int count = static_cast<int>(std::min<size_t>(header.Count(), reply.frameBytes));
  if (count < 5) return RecordAction::kAppend;
  if (!protocol.iso14230) {
    Match9141Request(record.data, count);
  } else {
    if (state == 2) {
      // Only StartCommunication opens the link after a fast initialisation.
      const bool lengthByte = (record.data[0] & 0x3F) == 0;
      if (record.data[lengthByte ? 4 : 3] != kStartCommunication) return RecordAction::kAppend;
      // A StartCommunication request with no matching item leaves the link in state 2.
      if (!Match14230Request(record.data, count)) return RecordAction::kAppend;
      context.SetStatus(kWaitingRequest);
      g_EcuSimInitState.store(1);
    } else {
      Match14230Request(record.data, count);
    }
  }
  // The status changes only when the matcher left frames pending.
  if (g_SendFrameRequest.load() != 0) context.SetStatus(protocol.sending);
  return RecordAction::kAppend;
}

WorkerHooks KLineHooks(EcuSimRunContext& context, const KLineProtocol& protocol, const ExitTexts& texts) {
  WorkerHooks hooks;
  hooks.texts = texts;
  // The timeout count starts from the moment the run is entered.
  hooks.onEnter = [&context](ExchangeLoop&) {
    g_EcuSimLastActivity.store(timeGetTime());
    context.SetStatus(kWaitingInit);
  };
  hooks.beforePass = [&context](ExchangeLoop&) { return CheckTimeout(context); };
  // On the K-line buses, the UART engine is busy while bit 0x80 of its status register is set.
  const ResponseSender sender{BusyBit{true, kRegUartEngineStatus, 0x80}, protocol.waitingAfterSend, SendKLineFrame};
  // `sender` is copied into the lambda, while `context` is held by reference and must outlive the
  // hooks.
  hooks.sendQueued = [&context, sender](ExchangeLoop& loop) { return SendPendingResponse(loop, context, sender); };
  hooks.onByteFrame = [&context, protocol](ExchangeLoop&, MessageRecord& record, const ReplyPacket& reply) {
    return OnFrame(context, record, reply, protocol);
  };
  // On the K-line buses event records only refresh the activity time; they are never matched.
  hooks.onEventRecord = [](ExchangeLoop&, MessageRecord&, const uint8_t*) {
    g_EcuSimLastActivity.store(timeGetTime());
    return RecordAction::kAppend;
  };
  hooks.onLeave = [&context](ExchangeLoop&) { context.SetStatus(kStop); };
  return hooks;
}

}  // namespace

SendOutcome SendPendingResponse(ExchangeLoop& loop, EcuSimRunContext& context, const ResponseSender& sender) {
  bool busy = false;
  if (!loop.ReadBusyBit(sender.busy, busy)) return SendOutcome::kEndRun;
  // While the engine is busy the pass only polls, and the frame is tried again in the next pass.
  if (busy) return SendOutcome::kPollBusy;
  if (g_EcuSimRspIndex < g_EcuSimRspCount) {
    if (!sender.sendFrame(g_EcuSimRspIndex)) {
      loop.Fail(loop.Hooks().texts.send);
      return SendOutcome::kEndRun;
    }
    // The index moves on only after a successful send. With a count of 2, the first pass sends
    // frame 0, and the second sends frame 1 and then clears the flag in the same pass.
    ++g_EcuSimRspIndex;
  }
  // The answer is complete: the next request may be taken in this pass's poll.
  if (g_EcuSimRspIndex >= g_EcuSimRspCount) {
    context.SetStatus(sender.waitingText);
    g_SendFrameRequest.store(0);
  }
  return SendOutcome::kPoll;  // the poll goes out in every pass
}

WorkerHooks EventResponderHooks(EcuSimRunContext& context, const ExitTexts& texts, ResponseSender sender,
                                bool (*match)(const uint8_t* record), const char* sendingText,
                                std::function<void(const uint8_t*, uint8_t&, uint8_t&)> classify) {
  WorkerHooks hooks;
  hooks.texts = texts;
  hooks.payloadRule = ReplyPayloadRule::kEventsOnly;
  // An empty classify is passed on as it is, and records are then logged by their kind nibble.
  hooks.classifyEvent = std::move(classify);
  hooks.onEnter = [&context](ExchangeLoop&) { context.SetStatus(kWaitingRequest); };
  hooks.sendQueued = [&context, sender](ExchangeLoop& loop) { return SendPendingResponse(loop, context, sender); };
  hooks.onEventRecord = [&context, match, sendingText](ExchangeLoop&, MessageRecord&, const uint8_t* event) {
    // `match` runs on every event record, even while an earlier answer is still pending; the
    // status changes only when it returns true and the flag is set.
    if (match(event) && g_SendFrameRequest.load() != 0) context.SetStatus(sendingText);
    return RecordAction::kAppend;
  };
  hooks.onLeave = [&context](ExchangeLoop&) { context.SetStatus(kStop); };
  return hooks;
}

// ISO 9141 serves bus 0, and ISO 14230 serves both bus 1 (slow init) and bus 2 (fast init).
WorkerHooks EcuSim9141Hooks(EcuSimRunContext& context) { return KLineHooks(context, kIso9141, kIso9141Texts); }
WorkerHooks EcuSim14230Hooks(EcuSimRunContext& context) {
  return KLineHooks(context, kIso14230, kIso14230Texts);
}

uint32_t EcuSim9141ThreadProc(EcuSimRunContext& context) { return RunExchangeLoop(EcuSim9141Hooks(context)); }
uint32_t EcuSim14230ThreadProc(EcuSimRunContext& context) { return RunExchangeLoop(EcuSim14230Hooks(context)); }

}  // namespace vq
