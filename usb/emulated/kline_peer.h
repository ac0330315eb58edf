#pragma once

#include <cstdint>
#include <vector>

#include "usb/emulated/emulated_board.h"

namespace vq::emu {

// A small K-line ECU, the default peer set's choice until a start packet chooses another
// (default_peers.h). A frame sent with 5-baud initialisation (header kind 2) gets the received
// slow-initialisation report (header 0x2007: error 0, BRG 239, key bytes 08 08) first. A
// well-formed ISO 14230 request (right checksum, length matching the frame) gets a received frame
// (header bit 11 set, count with the checksum): StartCommunication (0x81) answers C1 EF 8F, any
// other service its identifier + 0x40 followed by the request's other data bytes; the answer keeps
// the request's address mode and length style, with target and source swapped (a CARB request 0x68
// is answered with format 0x48). Anything else gets no answer.
class KLineEcuPeer : public BusPeer {
 public:
  void OnFrameSent(EmulatedBoard& board, uint16_t header, const std::vector<uint8_t>& bytes) override;

  // The answer to one ISO 14230 request (with its checksum), or empty when it cannot be parsed.
  static std::vector<uint8_t> AnswerRequest(const std::vector<uint8_t>& request);
  // The bytes of the received slow-initialisation reply: error 0, BRG 239, key bytes 08 08.
  static std::vector<uint8_t> SlowInitReply();
};

}  // namespace vq::emu
