// The CAN bus the emulated board is plugged into depends on the protocol the chip is started with
// (PTYPE, CPROCON bits 2-0 as downloaded): ISO 15765 (0, 1) finds the OBD ECU at 500 kbit/s, J1939
// (2) a J1939 node at 250 kbit/s, TP2.0 (3) a TP2.0 ECU at 500 kbit/s. Each CAN start packet
// builds a fresh engine with that bus and the chip's transport for the protocol.
#pragma once

#include <memory>

#include "usb/emulated/can_engine.h"
#include "usb/emulated/mode_peers.h"

namespace vq::emu {

// The engine with the OBD ECU and the chip's ISO 15765 transport.
std::shared_ptr<CanEngine> MakeObdEcuBus();
// The engine with the J1939 node and the chip's J1939 transport.
std::shared_ptr<CanEngine> MakeJ1939Bus();
// The engine with the TP2.0 ECU and the chip's TP2.0 transport.
std::shared_ptr<CanEngine> MakeTp20Bus();

// A start of the chip's CAN engine chooses the bus of the downloaded PTYPE.
ModePeers::DownloadMatcher StartedWithPtype(uint8_t ptype);
// The three rules, J1939 and TP2.0 first, then the OBD ECU for every other CAN start.
void AddCanBuses(ModePeers& peers);

}  // namespace vq::emu
