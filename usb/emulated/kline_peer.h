#pragma once

#include <cstdint>
#include <vector>

#include "usb/emulated/emulated_board.h"
#include "usb/emulated/uart_peers.h"

namespace vq::emu {

// A small K-line ECU, the default peer set's choice until a start packet chooses another
// (default_peers.h), answering as an ECU does: from its physical address 0x10 to the tester's
// address, with a format byte of physical addressing (top bits 10) whatever the request used.
//
// A frame sent with 5-baud initialisation (header kind 2) gets the received slow-initialisation
// report (header 0x2007: error 0, BRG 239, key bytes 08 08) first. A well-formed ISO 14230 request
// (right checksum, length matching the frame) to its functional address 0x33 or its physical address
// 0x10 gets a received frame (count with the checksum, every other header bit clear):
//   81 StartCommunication   -> C1 EF 8F
//   01 PID (mode 01)        -> 41 PID and the PID's value, for the PIDs the board's ECUs know
//                              (Iso9141EcuPeer::PidValue); no answer for another PID
//   any other service       -> its identifier + 0x40 and the request's other data bytes
// The answer keeps the request's length style (the length in the format byte, or a length byte
// after the addresses when the request had one or the data outgrow 63 bytes). A request without
// address information is answered without it. An ISO 9141-2 request in the CARB format (68 6A F1)
// gets the ISO 9141-2 ECU's answer (48 6B 10 ..., as Iso9141EcuPeer gives it) closed by the byte
// sum. Anything else gets no answer.
class KLineEcuPeer : public BusPeer {
 public:
  static constexpr uint8_t kPhysicalAddress = Iso9141EcuPeer::kEcuAddress;
  static constexpr uint8_t kFunctionalAddress = 0x33;

  void OnFrameSent(EmulatedBoard& board, uint16_t header, const std::vector<uint8_t>& bytes) override;

  // The answer to one ISO 14230 request (with its checksum), or empty when it gets none.
  static std::vector<uint8_t> AnswerRequest(const std::vector<uint8_t>& request);
  // The bytes of the received slow-initialisation reply: error 0, BRG 239, key bytes 08 08.
  static std::vector<uint8_t> SlowInitReply();
};

}  // namespace vq::emu
