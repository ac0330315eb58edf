// The nodes on the emulated bus, one rule per console mode. A console's peer joins with one line
// here (the most specific rules first); the K-line ECU serves every other start.
#include <memory>

#include "usb/emulated/can_engine.h"
#include "usb/emulated/mode_peers.h"

namespace vq::emu {

std::shared_ptr<BusPeer> MakeDefaultPeer() {
  auto peers = std::make_shared<ModePeers>([] { return std::make_shared<KLineEcuPeer>(); });
  // peers->Add(StartedAs(family, mode), [] { return std::make_shared<SomePeer>(); });
  peers->Add(StartedInFamily(1), MakeCanBusPeer);
  return peers;
}

}  // namespace vq::emu
