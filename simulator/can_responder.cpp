#include "simulator/can_responder.h"

#include <algorithm>
#include <cstring>

#include "consoles/can/can_registers.h"
#include "consoles/can/can_worker.h"
#include "device/frame_layouts.h"
#include "device/usb_link.h"
#include "platform/clock.h"
#include "simulator/sim_responses.h"

namespace vq {

namespace {

constexpr ExitTexts kCanTexts = {"evice Error! write 2", "evice Error! write 2", "Device Error! write JTXB",
                                 "evice Error! Read 1", "VQ2640 K line protection!"};
constexpr uint8_t kSingleFrameBuffer = 0x1E;  // CTXB0
constexpr uint8_t kFirstFrameBuffer = 0x23;   // CTXB5
constexpr int32_t kLongBufferMax = 252;

// One pending frame per pass, once the chip's long transfer has ended.
SendOutcome SendCanResponse(ExchangeLoop& loop, EcuSimRunContext& context) {
  uint8_t busy = 0;
  if (ReadRegister(can_regs::kLongBusy, busy) == 0 || (busy & 0x01)) return SendOutcome::kPollBusy;
  if (g_EcuSimRspIndex < g_EcuSimRspCount) {
    const int i = g_EcuSimRspIndex;
    uint8_t* frame = g_EcuSimCanTxFrames[i];
    if (g_EcuSimCanLongFrame[i]) {
      // The rest of the message into the long buffer, its count into 0x2B, the First Frame into
      // CTXB5; the chip sends the consecutive frames. Failures here are not reported.
      const int32_t rest = std::clamp<int32_t>(g_EcuSimRspFrameLengths[i], 0, kLongBufferMax);
      WriteFrameData(can_regs::kLongBuffer, static_cast<uint16_t>(std::min(rest + 6, kLongBufferMax)),
                     g_EcuSimRspFrames[i]);
      WriteRegister(can_regs::kLongCount, static_cast<uint8_t>(rest & 0xFF));
      WriteRegisterBlock(kFirstFrameBuffer, 16, frame);
    } else if (WriteRegisterBlock(kSingleFrameBuffer, 16, frame) == 0) {
      loop.Fail(loop.Hooks().texts.send);
      return SendOutcome::kEndRun;
    }
    TraceCanFrame(frame, 0, timeGetTime());
    ++g_EcuSimRspIndex;
  } else {
    context.SetStatus(ecu_sim_status::kWaitingRequest);
    g_SendFrameRequest.store(0);
  }
  return SendOutcome::kPoll;
}

}  // namespace

void TraceCanFrame(const uint8_t* image, uint8_t direction, uint32_t time) {
  MessageRecord& record = BeginTraceAppend();
  record.time = time;
  record.direction = direction;
  record.busType = EventRecordKind(image) == kEventError ? kBusError : kBusCan;
  record.info = 0;
  std::memset(record.data, 0, sizeof record.data);
  std::memcpy(record.data, image, kEventRecordSize);
  CommitTraceAppend();
}

WorkerHooks EcuSimCanHooks(EcuSimRunContext& context) {
  WorkerHooks hooks;
  hooks.texts = kCanTexts;
  hooks.payloadRule = ReplyPayloadRule::kEventsOnly;
  hooks.classifyEvent = ClassifyCanEvent;
  hooks.onEnter = [&context](ExchangeLoop&) { context.SetStatus(ecu_sim_status::kWaitingRequest); };
  hooks.sendQueued = [&context](ExchangeLoop& loop) { return SendCanResponse(loop, context); };
  hooks.onEventRecord = [&context](ExchangeLoop&, MessageRecord&, const uint8_t* event) {
    if (MatchCanRequest(event) && g_SendFrameRequest.load() != 0) context.SetStatus("Sending Repond Frame...");
    return RecordAction::kAppend;
  };
  hooks.onLeave = [&context](ExchangeLoop&) { context.SetStatus(ecu_sim_status::kStop); };
  return hooks;
}

uint32_t EcuSimCanThreadProc(EcuSimRunContext& context) { return RunExchangeLoop(EcuSimCanHooks(context)); }

}  // namespace vq
