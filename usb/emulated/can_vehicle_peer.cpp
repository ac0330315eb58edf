/*
 * Builds the CAN engines for the three emulated buses and registers them with ModePeers. The J1939
 * and TP2.0 engines also get that protocol's transport, keyed by its PTYPE. The J1939 and TP2.0
 * rules match a CAN start whose CPROCON PTYPE equals theirs, and they are added first. The OBD ECU
 * rule comes last and covers any other CAN-family start.
 */
#include "usb/emulated/can_vehicle_peer.h"

#include "usb/emulated/can_ecu_peer.h"
#include "usb/emulated/j1939_node.h"
#include "usb/emulated/j1939_transport.h"
#include "usb/emulated/tp20_ecu_node.h"
#include "usb/emulated/tp20_transport.h"

namespace vq::emu {

namespace {

constexpr uint8_t kFamilyCan = 1;
constexpr uint8_t kRegCprocon = 0x29;
constexpr uint8_t kPtypeJ1939 = 2;
constexpr uint8_t kPtypeTp20 = 3;

}  // namespace

std::shared_ptr<CanEngine> MakeObdEcuBus() {
  auto engine = std::make_shared<CanEngine>();
  engine->AddNode(std::make_shared<ObdEcuNode>());
  return engine;
}

std::shared_ptr<CanEngine> MakeJ1939Bus() {
  auto engine = std::make_shared<CanEngine>();
  engine->AddNode(std::make_shared<J1939Node>());
  engine->SetTransport(kPtypeJ1939, MakeJ1939Transport());
  return engine;
}

std::shared_ptr<CanEngine> MakeTp20Bus() {
  auto engine = std::make_shared<CanEngine>();
  engine->AddNode(std::make_shared<Tp20EcuNode>());
  engine->SetTransport(kPtypeTp20, MakeTp20Transport());
  return engine;
}

ModePeers::DownloadMatcher StartedWithPtype(uint8_t ptype) {
  return [ptype](uint8_t, uint8_t family, const StartDownload&, const EmulatedBoard& board) {
    // The matcher ignores the first byte and the download. PTYPE is CPROCON bits 2-0; for example,
    // 0x0B & 7 = 3 selects TP2.0.
    return family == kFamilyCan && (board.Register(kRegCprocon) & 7) == ptype;
  };
}

void AddCanBuses(ModePeers& peers) {
  peers.AddForDownload(StartedWithPtype(kPtypeJ1939), [] { return MakeJ1939Bus(); });
  peers.AddForDownload(StartedWithPtype(kPtypeTp20), [] { return MakeTp20Bus(); });
  // Added after the PTYPE rules, since this family-wide rule would also match J1939 and TP2.0
  // starts.
  peers.Add(StartedInFamily(kFamilyCan), [] { return MakeObdEcuBus(); });
}

}  // namespace vq::emu
