#include "consoles/serial/j1850_worker.h"

namespace vq {

const ExitTexts kJ1850ExitTexts{
    "Device write or read Error!",
    "Device write or read Error!",
    "Device write or read Error!",
    "Device write or read Error!",
    "VQ2640 K overload Protection!",
};

namespace {

// No packet of this worker is logged when it is written: a J1850 transmit packet is logged from
// the board's event report.
bool NeverLoggedOnWrite(const uint8_t*) { return false; }

}  // namespace

WorkerHooks J1850WorkerHooks() {
  WorkerHooks hooks;
  hooks.texts = kJ1850ExitTexts;
  hooks.isLoggedOnWrite = NeverLoggedOnWrite;
  hooks.busyBit = BusyBit{};
  hooks.payloadRule = ReplyPayloadRule::kEventsIgnoringFrames;
  return hooks;
}

uint32_t J1850ThreadProc(ConsoleLogic&) { return RunExchangeLoop(J1850WorkerHooks()); }

}  // namespace vq
