// A J1939 node on the emulated CAN bus (250 kbit/s, address 0x00, an engine controller). It
// answers a request (PGN 0xEA00) addressed to it or to everyone:
//   - a parameter group of at most 8 bytes in one frame (priority 6);
//   - a longer one as a multi-packet message: a BAM when the request was global (DA 0xFF), one
//     TP.DT frame per host exchange; an RTS/CTS transfer when it was addressed to the node, sending
//     only what each CTS of the requester asks for, until its EndOfMsgAck;
//   - an unknown PGN asked of it alone: a NACK (PGN 0xE800, control byte 1); asked globally:
//     nothing.
// It takes multi-packet messages too: an RTS to it is answered with CTS frames (at most 8 packets
// each unless scripted) and an EndOfMsgAck; a BAM is collected.
// Parameter groups it holds: 0xFEE0 vehicle distance (8 bytes), 0xFEEC the VIN (18 bytes, "*"
// last) and 0xFEDA the software identification (multi-packet). Scripting is safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "usb/emulated/can_engine.h"
#include "usb/emulated/j1939_transport.h"

namespace vq::emu {

class J1939Node : public CanNode {
 public:
  static constexpr uint32_t kBitRate = 250000;
  static constexpr uint8_t kAddress = 0x00;
  static constexpr uint32_t kPgnVehicleDistance = 0xFEE0;
  static constexpr uint32_t kPgnVin = 0xFEEC;
  static constexpr uint32_t kPgnSoftware = 0xFEDA;

  J1939Node();

  uint32_t BitRate() const override { return kBitRate; }
  void OnStart(CanBus& bus) override;
  void OnFrame(CanBus& bus, const CanFrame& frame) override;
  void OnTick(CanBus& bus) override;

  // ---- Scripting ------------------------------------------------------------------------
  void SetParameterGroup(uint32_t pgn, std::vector<uint8_t> data);
  std::vector<uint8_t> ParameterGroup(uint32_t pgn) const;
  // The packets it allows in one CTS when it receives (0: all).
  void SetCtsPackets(uint8_t packets);
  // Multi-packet messages it received, in order.
  std::vector<J1939Message> Received() const;
  // PGNs it was asked for, in order.
  std::vector<uint32_t> Requests() const;

 private:
  void Answer(CanBus& bus, uint32_t pgn, uint8_t requester, bool global);

  mutable std::mutex mutex_;
  std::map<uint32_t, std::vector<uint8_t>> groups_;
  uint8_t ctsPackets_ = 8;
  J1939Sender sender_;
  J1939Receiver receiver_;
  std::vector<J1939Message> received_;
  std::vector<uint32_t> requests_;
};

}  // namespace vq::emu
