#include "simulator/j1850_responder.h"

#include "device/usb_link.h"
#include "simulator/sim_responses.h"

namespace vq {

namespace {

constexpr ExitTexts kJ1850Texts = {"Device Error! write 2", "Device Error! write 2", "Device Error! write JTXB",
                                   "Device Error! Read 1", "VQ2640 K Protection!"};
constexpr uint8_t kJ1850TransmitBlock = 6;
constexpr uint8_t kJ1850Busy = 0x10;  // register 0x0A bit 4

SendOutcome SendJ1850Response(ExchangeLoop& loop, EcuSimRunContext& context) {
  uint8_t status = 0;
  if (ReadRegister(kRegJ1850TxStatus, status) == 0 || (status & kJ1850Busy)) return SendOutcome::kPollBusy;
  if (g_EcuSimRspIndex < g_EcuSimRspCount) {
    if (WriteRegisterBlock(kJ1850TransmitBlock, 16, g_EcuSimRspFrames[g_EcuSimRspIndex]) == 0) {
      loop.Fail(loop.Hooks().texts.send);
      return SendOutcome::kEndRun;
    }
    ++g_EcuSimRspIndex;
  } else {
    context.SetStatus(ecu_sim_status::kWaitingRequest);
    g_SendFrameRequest.store(0);
  }
  return SendOutcome::kPoll;
}

}  // namespace

WorkerHooks EcuSimJ1850Hooks(EcuSimRunContext& context) {
  WorkerHooks hooks;
  hooks.texts = kJ1850Texts;
  hooks.payloadRule = ReplyPayloadRule::kEventsOnly;
  hooks.onEnter = [&context](ExchangeLoop&) { context.SetStatus(ecu_sim_status::kWaitingRequest); };
  hooks.sendQueued = [&context](ExchangeLoop& loop) { return SendJ1850Response(loop, context); };
  hooks.onEventRecord = [&context](ExchangeLoop&, MessageRecord&, const uint8_t* event) {
    if (MatchJ1850Request(event) && g_SendFrameRequest.load() != 0) context.SetStatus("Sending Reponds...");
    return RecordAction::kAppend;
  };
  hooks.onLeave = [&context](ExchangeLoop&) { context.SetStatus(ecu_sim_status::kStop); };
  return hooks;
}

uint32_t EcuSimJ1850ThreadProc(EcuSimRunContext& context) { return RunExchangeLoop(EcuSimJ1850Hooks(context)); }

}  // namespace vq
