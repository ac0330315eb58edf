#include "usb/emulated/can_vehicle_peer.h"

#include "usb/emulated/j1939_node.h"
#include "usb/emulated/j1939_transport.h"
#include "usb/emulated/tp20_ecu_node.h"
#include "usb/emulated/tp20_transport.h"

namespace vq::emu {

namespace {

constexpr uint8_t kStart = 0xB1;
constexpr uint8_t kFamilyCan = 1;
constexpr uint8_t kRegCprocon = 0x29;
constexpr uint8_t kPtypeJ1939 = 2;
constexpr uint8_t kPtypeTp20 = 3;

class CanVehiclePeer : public BusPeer {
 public:
  void OnFrameSent(EmulatedBoard& board, uint16_t header, const std::vector<uint8_t>& bytes) override {
    if (bus_) bus_->OnFrameSent(board, header, bytes);
  }
  void OnImageSent(EmulatedBoard& board, uint8_t flags, const EventRecord& image) override {
    if (bus_) bus_->OnImageSent(board, flags, image);
  }
  void OnRawBytesSent(EmulatedBoard& board, const std::vector<uint8_t>& bytes) override {
    if (bus_) bus_->OnRawBytesSent(board, bytes);
  }
  void OnPacket(EmulatedBoard& board, const uint8_t* packet, size_t length) override {
    if (length >= 3 && packet[0] == kStart && packet[2] == kFamilyCan) {
      switch (board.Register(kRegCprocon) & 7) {
        case kPtypeJ1939:
          bus_ = MakeJ1939Bus();
          break;
        case kPtypeTp20:
          bus_ = MakeTp20Bus();
          break;
        default:
          bus_ = MakeCanBusPeer();
          break;
      }
    }
    if (bus_) bus_->OnPacket(board, packet, length);
  }

 private:
  std::shared_ptr<BusPeer> bus_;
};

}  // namespace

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

std::shared_ptr<BusPeer> MakeCanVehiclePeer() { return std::make_shared<CanVehiclePeer>(); }

}  // namespace vq::emu
