#include "simulator/j1850_responder.h"

#include "device/board_ops.h"
#include "device/usb_link.h"
#include "simulator/sim_responses.h"

namespace vq {

namespace {

constexpr ExitTexts kJ1850Texts = {"Device Error! write 2", "Device Error! write 2", "Device Error! write JTXB",
                                   "Device Error! Read 1", "VQ2640 K Protection!"};
constexpr uint8_t kJ1850TransmitBlock = 6;
constexpr uint8_t kJ1850Busy = 0x10;  // register 0x0A bit 4

// Pending frame record `i` into the J1850 transmit buffer; the board reports it once it is on the
// bus, so it is not logged here.
bool SendJ1850Frame(int i) { return board::WriteRegisterBlock(kJ1850TransmitBlock, 16, g_EcuSimRspFrames[i]); }

}  // namespace

WorkerHooks EcuSimJ1850Hooks(EcuSimRunContext& context) {
  const ResponseSender sender{BusyBit{true, kRegJ1850TxStatus, kJ1850Busy}, ecu_sim_status::kWaitingRequest,
                              SendJ1850Frame};
  return EventResponderHooks(context, kJ1850Texts, sender, MatchJ1850Request, "Sending Reponds...", {});
}

uint32_t EcuSimJ1850ThreadProc(EcuSimRunContext& context) { return RunExchangeLoop(EcuSimJ1850Hooks(context)); }

}  // namespace vq
