#include "simulator/can_responder.h"

#include <algorithm>
#include <cstring>

#include "consoles/can/can_registers.h"
#include "consoles/can/can_worker.h"
#include "device/board_ops.h"
#include "device/frame_layouts.h"
#include "platform/clock.h"
#include "simulator/sim_responses.h"

namespace vq {

namespace {

constexpr ExitTexts kCanTexts = {"evice Error! write 2", "evice Error! write 2", "Device Error! write JTXB",
                                 "evice Error! Read 1", "VQ2640 K line protection!"};
constexpr uint8_t kSingleFrameBuffer = 0x1E;  // CTXB0
constexpr uint8_t kFirstFrameBuffer = 0x23;   // CTXB5
constexpr int32_t kLongBufferMax = 252;

// Pending frame `i`: a Single Frame into CTXB0; a First Frame into CTXB5 after the rest of the
// message into the long buffer and its count into 0x2B (the chip sends the consecutive frames;
// failures of these three writes are not reported). Logged as sent either way.
bool SendCanFrame(int i) {
  uint8_t* frame = g_EcuSimCanTxFrames[i];
  if (g_EcuSimCanLongFrame[i]) {
    const int32_t rest = std::clamp<int32_t>(g_EcuSimRspFrameLengths[i], 0, kLongBufferMax);
    board::WriteFrameData(can_regs::kLongBuffer, static_cast<uint16_t>(std::min(rest + 6, kLongBufferMax)),
                          g_EcuSimRspFrames[i]);
    board::WriteRegister(can_regs::kLongCount, static_cast<uint8_t>(rest & 0xFF));
    board::WriteRegisterBlock(kFirstFrameBuffer, 16, frame);
  } else if (!board::WriteRegisterBlock(kSingleFrameBuffer, 16, frame)) {
    return false;
  }
  TraceCanFrame(frame, 0, timeGetTime());
  return true;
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
  const ResponseSender sender{BusyBit{true, can_regs::kLongBusy, 0x01}, ecu_sim_status::kWaitingRequest, SendCanFrame};
  return EventResponderHooks(context, kCanTexts, sender, MatchCanRequest, "Sending Repond Frame...", ClassifyCanEvent);
}

uint32_t EcuSimCanThreadProc(EcuSimRunContext& context) { return RunExchangeLoop(EcuSimCanHooks(context)); }

}  // namespace vq
