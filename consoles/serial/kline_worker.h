// The K-line family's workers: the exchange loop (device/exchange_loop.h) with the K-line hooks,
// and the state they share with the consoles. Each worker procedure takes the logic object it
// serves; a console starts it with StartWorker(BindWorker(&Proc, logic)).
#pragma once

#include <atomic>
#include <cstdint>

#include "device/exchange_loop.h"

namespace vq {

class ConsoleLogic;
class Iso14230Console;

// The register image's initialisation values, handed over by the download plan's last step and
// copied into every sent K-line record whose kind asks for them.
extern std::atomic<uint8_t> g_FastInitLowTime;
extern std::atomic<uint8_t> g_FastInitHighTime;
extern std::atomic<uint8_t> g_SlowInitAddress;
// The KW1281 console's block counter, set by KLineThreadProc from every received byte frame.
extern std::atomic<uint8_t> g_KW1281BlockCounter;
// The KW1281 link: set by KLineThreadProc when it receives the chip's report of a successful
// 5-baud initialisation (the keep-alive waits for it); cleared by the KW1281 console's Start,
// Initialization and Stop.
extern std::atomic<int> g_KW1281LinkUp;

// The ISO 14230 worker's exit texts ("Device error! ...", "VQ2640 K Line overload!"); the other
// K-line workers use kDeviceExitTexts.
extern const ExitTexts kISO14230ExitTexts;

// The record of a sent K-line frame packet: FillUartFrameSentRecord, then the initialisation
// bytes its kind asks for (5-baud address for kind 2, fast-init times for kind 1).
void FillKLineSentRecord(const uint8_t* packet, MessageRecord& record);

// The ISO 14230 console's worker.
uint32_t ISO14230ThreadProc(Iso14230Console& console);
// The worker of the KW1281, ISO 9141 user-mode, J1708 and SCI consoles; every received byte frame
// of at least 2 bytes sets g_KW1281BlockCounter to its byte 1 + 1, and a successful 5-baud
// initialisation report sets g_KW1281LinkUp.
uint32_t KLineThreadProc(ConsoleLogic& console);

}  // namespace vq
