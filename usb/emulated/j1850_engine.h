// The chip's J1850 engine on the emulated board, and a small OBD ECU on its J1850 bus.
//
// The engine works from what the host downloaded, as the board keeps it: JCON0 (register 8: bit 0
// one-byte headers, bit 1 IFR3 carries a CRC), the mode register (9: bit 7 PWM), the IFR3 lengths
// (6, 7), the blocks YZZCON (0), IDBUFF (3), IFR3_B0 (4), IFR3_B1 (5) and the tables IDIFRCON
// ('W' 1) and HDFILTER ('W' 2). It appends the CRC to the frames the host hands over and reports
// each one back as a kind-2 event with "received" clear, with the in-frame response the addressed
// node gave; it passes a frame from the bus to the host only when the header filter accepts it,
// and adds its own in-frame response where the IFR controls ask for one.
//
// Header bits of the first byte: P P P H K Y Z Z. H set: a one-byte header; K clear: the sender
// asks for an in-frame response; Y set: physical addressing (target is a node's address), clear:
// functional. A three-byte header's IFR control is YZZCON[Y ZZ]; a one-byte header's is
// IDIFRCON[header]. IFR types 1 and 2 send the ID buffer byte IDSEL; type 3 sends the IFR3 buffer
// IFR3SEL (its data, and its CRC when JCON0 bit 1 is set).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "usb/emulated/emulated_board.h"

namespace vq::emu {

// Builds a J1850 event record: flags byte (bit 0 PWM, bit 2 NB, bit 3 one-byte header, bit 7
// received), byte 1 = frame length | IFR count << 4, byte 3 = 0x20 (kind 2), the frame (CRC last)
// and the IFR bytes from byte 4. Whatever does not fit in 12 bytes is left out (the IFR first).
EventRecord J1850EventRecord(uint8_t flags, const std::vector<uint8_t>& frame, const std::vector<uint8_t>& ifr);

class J1850Engine {
 public:
  // The engine as the board's registers, blocks and tables set it up now.
  explicit J1850Engine(const EmulatedBoard& board);

  bool Pwm() const { return (mode_ & 0x80) != 0; }
  bool OneByteHeaders() const { return (jcon0_ & 0x01) != 0; }

  // The frame a transmit image puts on the bus: its header and data (length nibble - 1 bytes)
  // with the CRC appended. Empty when the image holds no header byte.
  static std::vector<uint8_t> WireFrame(const EventRecord& image);
  // True when `wire` (a frame with its CRC) has a one-byte header on this bus.
  bool IsOneByteHeader(const std::vector<uint8_t>& wire) const;

  // The report of a sent frame, with the in-frame response `ifr` the bus gave it.
  EventRecord SentReport(const EventRecord& image, const std::vector<uint8_t>& wire,
                         const std::vector<uint8_t>& ifr) const;
  // Whether the header filter lets a frame from the bus through to the host.
  bool Accepts(const std::vector<uint8_t>& wire) const;
  // The chip's in-frame response to a frame from the bus (empty: none); `nb` gets the
  // normalisation bit it is sent with (VPW only). The one place that says which IFR the chip gives
  // a header: the consoles' ECU and the simulator's tester, which both play the chip, ask it.
  std::vector<uint8_t> InFrameResponse(const std::vector<uint8_t>& wire, bool& nb) const;
  // The report of a frame from the bus as the chip passes it up, with its in-frame response; the
  // header filter is not asked.
  EventRecord ReceivedRecord(const std::vector<uint8_t>& wire) const;
  // The same once the header filter lets the frame through; none when filtered out.
  std::optional<EventRecord> ReceivedReport(const std::vector<uint8_t>& wire) const;

 private:
  uint8_t jcon0_ = 0;
  uint8_t mode_ = 0;
  std::array<uint8_t, 2> ifr3Length_{};
  std::array<uint8_t, 8> yzzcon_{};
  std::array<uint8_t, 8> idbuff_{};
  std::array<std::array<uint8_t, 10>, 2> ifr3_{};
  std::array<uint8_t, 256> idifrcon_{};
  std::array<uint8_t, 256> hdfilter_{};
};

// An OBD ECU with the physical address 0x10 on the J1850 bus (VPW or PWM, as the mode register
// says), the peer of every J1850 start. It answers a request with a three-byte header addressed
// functionally to 0x6A or physically to 0x10, whose CRC is right and whose service is a request
// (below 0x40): priority 2, target 0x6B (functional) or the requester (physical), source 0x10,
// service + 0x40, the request's parameters, and for service 01 the value of the PID asked (PID 00:
// BE 1F B8 10). So 68 6A F1 01 00 (VPW) is answered 48 6B 10 41 00 BE 1F B8 10 and 61 6A F1 01 00
// (PWM) 41 6B 10 41 00 BE 1F B8 10, each with its CRC. A request that asks for an in-frame
// response (K clear) gets the ECU's address 0x10 as one. While it is the peer, the board's own echo
// of sent J1850 frames is off: the engine reports them, with CRC and in-frame response.
class J1850EcuPeer : public BusPeer {
 public:
  static constexpr uint8_t kAddress = 0x10;
  static constexpr uint8_t kFunctionalRequest = 0x6A;
  static constexpr uint8_t kFunctionalResponse = 0x6B;

  void OnFrameSent(EmulatedBoard& /*board*/, uint16_t /*header*/, const std::vector<uint8_t>& /*bytes*/) override {}
  void OnImageSent(EmulatedBoard& board, uint8_t flags, const EventRecord& image) override;
  void OnPacket(EmulatedBoard& board, const uint8_t* packet, size_t length) override;

  // True when `wire` (with its CRC) is addressed to this ECU.
  static bool AddressedToEcu(const std::vector<uint8_t>& wire);
  // The ECU's answer to a frame from the bus, with its CRC; empty when it does not answer.
  static std::vector<uint8_t> AnswerRequest(const std::vector<uint8_t>& wire);
  // The ECU's in-frame response to a frame from the bus (its address, or empty).
  static std::vector<uint8_t> InFrameResponse(const std::vector<uint8_t>& wire);
};

}  // namespace vq::emu
