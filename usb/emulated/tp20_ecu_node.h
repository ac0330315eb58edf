// A VW TP2.0 ECU on the emulated CAN bus (500 kbit/s, logical address 0x1F). It answers:
//   - a channel set-up 0x200 [1F C0 ...] with 0x21F [00 D0 00 03 2E 03 01]: it sends on 0x300 and
//     listens on 0x32E from then on;
//   - on 0x32E: channel parameters [A0 ...] and a channel test [A3] with [A1 0F 8A FF 4A FF],
//     a disconnect [A8] with [A8];
//   - data frames on 0x32E: an ACK (0xB0 | next sequence) for every frame that asks for one, and
//     for each whole request its answer as a data message: 1A 9B (ECU identification) -> 5A 9B and
//     the identification text (several frames, sent in blocks of 15 waiting for the tester's ACK),
//     10 xx -> 50 xx, 3E -> 7E, anything else -> 7F <service> 11.
// Scripting is safe from any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "usb/emulated/can_engine.h"
#include "usb/emulated/tp20_transport.h"

namespace vq::emu {

class Tp20EcuNode : public CanNode {
 public:
  static constexpr uint32_t kBitRate = 500000;
  static constexpr uint8_t kAddress = 0x1F;
  static constexpr uint32_t kListenId = 0x32E;
  static constexpr uint32_t kSendId = 0x300;
  static constexpr const char* kIdentification = "VQ2640 TP20 EMU ECU 0001";

  uint32_t BitRate() const override { return kBitRate; }
  void OnStart(CanBus& bus) override;
  void OnFrame(CanBus& bus, const CanFrame& frame) override;
  void OnTick(CanBus& bus) override;

  // The answer payload to one request payload.
  static std::vector<uint8_t> Answer(const std::vector<uint8_t>& request);
  // Whole requests it took, in order.
  std::vector<std::vector<uint8_t>> Requests() const;
  bool ChannelOpen() const;

 private:
  mutable std::mutex mutex_;
  Tp20DataLink link_;
  bool open_ = false;
  std::vector<std::vector<uint8_t>> requests_;
};

}  // namespace vq::emu
