// The nodes on the emulated bus, one rule per console mode. A console's peer joins with one line
// here (the most specific rules first); the K-line ECU serves every other start.
#include <memory>

#include "usb/emulated/j1850_engine.h"
#include "usb/emulated/lin_slave_peer.h"
#include "usb/emulated/can_engine.h"
#include "usb/emulated/can_vehicle_peer.h"
#include "usb/emulated/logic_engine.h"
#include "usb/emulated/mode_peers.h"
#include "usb/emulated/obd_tester_peer.h"
#include "usb/emulated/uart_peers.h"

namespace vq::emu {

std::shared_ptr<BusPeer> MakeDefaultPeer() {
  auto peers = std::make_shared<ModePeers>([] { return std::make_shared<KLineEcuPeer>(); });
  peers->Add(StartedInFamily(4), [] { return std::make_shared<J1850EcuPeer>(); });
  // peers->Add(StartedAs(family, mode), [] { return std::make_shared<SomePeer>(); });
  peers->Add(StartedAs(2, 0xC3), ObdTesterPeer::MakeRepeating);  // the ECU simulator, ISO 9141-2
  peers->Add(StartedAs(2, 0xC1), ObdTesterPeer::MakeRepeating);  // the ECU simulator, ISO 14230
  for (uint8_t mode : {0x82, 0xA2}) peers->Add(StartedAs(2, mode), [] { return std::make_shared<LinSlavePeer>(); });
  peers->Add(StartedInFamily(1), MakeCanVehiclePeer);
  peers->Add(StartedAs(2, kStartModeUserFrame), [] { return std::make_shared<UserFramePeer>(); });
  peers->Add(StartedAs(2, kStartModeSciHalfDuplex), [] { return std::make_shared<SciPeer>(); });
  peers->Add(StartedAs(2, kStartModeSciDuplex), [] { return std::make_shared<SciPeer>(); });
  peers->Add(StartedAs(2, kStartModeUart), [] { return std::make_shared<UartLoopbackPeer>(); });
  peers->Add(StartedAs(2, 0x87), [] { return std::make_shared<LogicEngine>(); });
  return peers;
}

}  // namespace vq::emu
