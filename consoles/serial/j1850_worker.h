// The J1850 console's worker: the exchange loop with the J1850 particulars. A queued transmit
// packet is written again in every pass until a reply carries REPLY_TX_DONE; the sent frame is not
// logged then, but when the board reports it as a J1850 event with "received" clear. A reply
// carrying a UART-engine byte frame adds nothing; every event record becomes a trace record by its
// kind.
#pragma once

#include <cstdint>

#include "device/exchange_loop.h"

namespace vq {

extern const ExitTexts kJ1850ExitTexts;  // "Device write or read Error!", "VQ2640 K overload Protection!"

// The hooks J1850ThreadProc runs the loop with.
WorkerHooks J1850WorkerHooks();

class ConsoleLogic;

// The worker of both J1850 consoles (the console is not used by the loop).
uint32_t J1850ThreadProc(ConsoleLogic& console);

}  // namespace vq
