// The nodes on the emulated bus, one rule per console mode. A console's peer joins with one line
// here (the most specific rules first); the K-line ECU serves every other start.
#include "usb/emulated/default_peers.h"

#include <memory>

#include "usb/emulated/can_obd_tester.h"
#include "usb/emulated/j1850_engine.h"
#include "usb/emulated/j1850_obd_tester.h"
#include "usb/emulated/kline_peer.h"
#include "usb/emulated/lin_slave_peer.h"
#include "usb/emulated/can_engine.h"
#include "usb/emulated/can_vehicle_peer.h"
#include "usb/emulated/logic_engine.h"
#include "usb/emulated/mode_peers.h"
#include "usb/emulated/obd_tester_peer.h"
#include "usb/emulated/uart_peers.h"

namespace vq::emu {

namespace {

// The ECU simulator's CAN set-up writes register 0x10 (no CAN console does); its mask 0 is all ones
// on the 29-bit bus.
ModePeers::DownloadMatcher SimulatorCanStart(bool extended) {
  return [extended](uint8_t, uint8_t family, const StartDownload& download, const EmulatedBoard& board) {
    if (family != 1 || !download.Wrote(0x10, 0x04)) return false;
    const bool allOnes = board.Block(0x09) == std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF};
    return allOnes == extended;
  };
}

std::shared_ptr<BusPeer> MakeJ1850Tester() {
  return std::make_shared<J1850ObdTesterPeer>(ObdTesterPeer::DefaultRequests());
}

}  // namespace

std::shared_ptr<BusPeer> MakeDefaultPeer() {
  auto peers = std::make_shared<ModePeers>([] { return std::make_shared<KLineEcuPeer>(); });
  // The ECU simulator on J1850 and CAN: its start packets are the consoles' own, its downloads are
  // not (mode register 0x09 = 0x5E/0xDE where the J1850 console writes 0x7E/0xFE).
  peers->AddForDownload(StartedAfterWrite(4, 0x09, 0x5E), MakeJ1850Tester);
  peers->AddForDownload(StartedAfterWrite(4, 0x09, 0xDE), MakeJ1850Tester);
  for (bool extended : {false, true}) {
    peers->AddForDownload(SimulatorCanStart(extended), [extended] {
      return MakeCanTesterBus(extended, ObdTesterPeer::DefaultRequests()).engine;
    });
  }
  peers->Add(StartedInFamily(4), [] { return std::make_shared<J1850EcuPeer>(); });
  // peers->Add(StartedAs(family, mode), [] { return std::make_shared<SomePeer>(); });
  peers->Add(StartedAs(2, 0xC3), ObdTesterPeer::MakeRepeating);  // the ECU simulator, ISO 9141-2
  peers->Add(StartedAs(2, 0xC1), ObdTesterPeer::MakeRepeating);  // the ECU simulator, ISO 14230
  for (uint8_t mode : {0x82, 0xA2}) peers->Add(StartedAs(2, mode), [] { return std::make_shared<LinSlavePeer>(); });
  AddCanBuses(*peers);
  peers->Add(StartedAs(2, kStartModeUserFrame), [] { return std::make_shared<UserFramePeer>(); });
  peers->Add(StartedAs(2, kStartModeSciHalfDuplex), [] { return std::make_shared<SciPeer>(); });
  peers->Add(StartedAs(2, kStartModeSciDuplex), [] { return std::make_shared<SciPeer>(); });
  peers->Add(StartedAs(2, kStartModeUart), [] { return std::make_shared<UartLoopbackPeer>(); });
  peers->Add(StartedAs(2, 0x87), [] { return std::make_shared<LogicEngine>(); });
  return peers;
}

}  // namespace vq::emu
