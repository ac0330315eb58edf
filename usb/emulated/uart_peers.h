// The nodes that meet the UART engine's other modes on the emulated bus: a KW1281 ECU, a J1708
// node and an ISO 9141 ECU for the user-frame mode (0x83), an SCI peer (0x84, 0x85) and the raw
// UART test's loopback (0x80). The three user-frame nodes share one start mode, so UserFramePeer
// looks at what the register download left on the board when the engine starts and puts the
// matching node on the bus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "usb/emulated/emulated_board.h"

namespace vq::emu {

// A KW1281 ECU. A 5-baud initialisation (an empty frame of kind 2) is answered with the chip's
// slow-initialisation report (error 0, the board's BRG, key bytes 01 8A) and the first of its
// identification blocks. A block [LEN][CNT][title][data][ETX] from the tester (LEN counts every
// byte but ETX) is taken with its counter and answered by a block whose counter is one more:
//   0x09 ACK          -> the next identification block while some remain, then an ACK
//   0x00 read ident.  -> the identification blocks again, from the first
//   0x07 fault codes  -> 0xFC "no fault" (FF FF 88)
//   0x05 clear faults -> ACK
//   0x29 group read   -> 0xE7 with one measuring value
//   0x06 end          -> nothing; the link is down until the next initialisation
//   anything else     -> NAK 0x0A
// Blocks before the initialisation, or not well formed, get no answer.
class Kw1281EcuPeer : public BusPeer {
 public:
  void OnFrameSent(EmulatedBoard& board, uint16_t header, const std::vector<uint8_t>& bytes) override;

  // The identification blocks' data, title 0xF6 first.
  static const std::vector<std::vector<uint8_t>>& IdentificationData();
  static constexpr uint8_t kKeyByte1 = 0x01;
  static constexpr uint8_t kKeyByte2 = 0x8A;

  bool LinkUp() const { return linkUp_; }
  uint8_t Counter() const { return counter_; }

 private:
  void SendBlock(EmulatedBoard& board, const std::vector<uint8_t>& titleAndData);

  bool linkUp_ = false;
  uint8_t counter_ = 0;     // the counter of the last block on the bus
  size_t nextIdBlock_ = 0;  // identification blocks already sent
};

// An SAE J1708 node with MID 0x80 (engine). It sends one message every second (road speed PID 84
// and engine speed PID 190), timed by the host's polls, and answers a request (PID 0 followed by
// the requested PID) for a PID it knows (84, 110, 190). Messages both ways end in the J1708
// checksum, the two's complement of the byte sum: a request without it is not taken. The chip
// checks the node's messages as the download set it (UFRMV bit 3 on, UFLENCON bit 3 the mode): a
// message fails that check, and arrives with the header's checksum-error bit (11) set, only while
// the check is on with the plain byte sum chosen.
class J1708NodePeer : public BusPeer {
 public:
  using Clock = std::function<uint32_t()>;  // milliseconds
  // Default: the steady clock.
  explicit J1708NodePeer(Clock clock = nullptr);

  void OnFrameSent(EmulatedBoard& board, uint16_t header, const std::vector<uint8_t>& bytes) override;
  void OnPacket(EmulatedBoard& board, const uint8_t* packet, size_t length) override;

  static constexpr uint8_t kMid = 0x80;
  static constexpr uint32_t kPeriodMs = 1000;
  // A message [MID, data..., checksum] with the J1708 checksum.
  static std::vector<uint8_t> Message(const std::vector<uint8_t>& midAndData);
  // The node's answer (MID, PID, value, checksum) to a request for `pid`; empty for a PID it
  // does not know.
  static std::vector<uint8_t> Answer(uint8_t pid);
  // The periodic message.
  static std::vector<uint8_t> PeriodicMessage();

 private:
  void Queue(EmulatedBoard& board, const std::vector<uint8_t>& message);

  Clock clock_;
  bool sentOnce_ = false;
  uint32_t lastSentMs_ = 0;
};

// An ISO 9141-2 ECU for the user-frame console, with the physical address 0x10 that the default
// K-line ECU (kline_peer.h) has too: a 5-baud initialisation gets the chip's report with key bytes
// 08 08; a request 68 6A F1 [service][data] is answered 48 6B 10 [service + 0x40][data]: mode 01
// with the value of the PID (PidValue; unknown PIDs get no answer), tester present 3E with 7E,
// unknown services 7F [service] 11. Whether a frame ends in a checksum, and which, follows what
// the download set on the board: UFRMV bit 3 on, the checksum closes the request (checked) and the
// answer; UFLENCON bit 3 makes it the two's complement of the byte sum. The answer's checksum is
// the one the chip checks for, so it arrives with the header's checksum-error bit (11) clear.
class Iso9141EcuPeer : public BusPeer {
 public:
  static constexpr uint8_t kEcuAddress = 0x10;

  void OnFrameSent(EmulatedBoard& board, uint16_t header, const std::vector<uint8_t>& bytes) override;

  // The answer's bytes without checksum to a request's bytes without checksum; empty: none.
  static std::vector<uint8_t> AnswerRequest(const std::vector<uint8_t>& request);
  // The value of a mode 01 PID, the bytes after 41 PID in an answer; empty for a PID the board's
  // K-line ECUs (this one and KLineEcuPeer) do not know.
  static std::vector<uint8_t> PidValue(uint8_t pid);
};

// An SCI node: every frame comes back with its first byte + 0x40.
class SciPeer : public BusPeer {
 public:
  void OnFrameSent(EmulatedBoard& board, uint16_t header, const std::vector<uint8_t>& bytes) override;
};

// The raw UART test's loopback: the bytes of every 0x60 packet come back as one received frame.
class UartLoopbackPeer : public BusPeer {
 public:
  void OnFrameSent(EmulatedBoard&, uint16_t, const std::vector<uint8_t>&) override {}
  void OnRawBytesSent(EmulatedBoard& board, const std::vector<uint8_t>& bytes) override;
};

// The user-frame mode's node, chosen when the engine starts by what the download left: register
// 0x3C with bit 7 set (the J1708 message period) -> J1708NodePeer; otherwise UFRMV with both
// per-byte checks on (bits 7 and 6, the KW1281 byte handshake) -> Kw1281EcuPeer; otherwise
// Iso9141EcuPeer.
class UserFramePeer : public BusPeer {
 public:
  void OnFrameSent(EmulatedBoard& board, uint16_t header, const std::vector<uint8_t>& bytes) override;
  void OnRawBytesSent(EmulatedBoard& board, const std::vector<uint8_t>& bytes) override;
  void OnPacket(EmulatedBoard& board, const uint8_t* packet, size_t length) override;

  static std::shared_ptr<BusPeer> ChooseFor(const EmulatedBoard& board);
  std::shared_ptr<BusPeer> Chosen() const { return chosen_; }

 private:
  std::shared_ptr<BusPeer> chosen_;
};

// What the user-frame nodes read of the chip's settings on the board.
// The BRG of block 0x2A (239 before any download).
uint16_t BoardBrg(const EmulatedBoard& board);
// The chip's report of a successful 5-baud initialisation: error 0, the board's BRG, key bytes.
std::vector<uint8_t> SlowInitReport(const EmulatedBoard& board, uint8_t keyByte1, uint8_t keyByte2);
// Queues that report as a received frame of initialisation kind 2.
void QueueSlowInitReport(EmulatedBoard& board, uint8_t keyByte1, uint8_t keyByte2);
// UFRMV bit 3: a checksum byte ends each frame.
bool ChipChecksumOn(const EmulatedBoard& board);
// The checksum as UFLENCON bit 3 sets it: the byte sum, or its two's complement.
uint8_t ChipChecksum(const EmulatedBoard& board, const std::vector<uint8_t>& bytes);

// Start modes of these nodes (engine family 2).
constexpr uint8_t kStartModeUart = 0x80;
constexpr uint8_t kStartModeUserFrame = 0x83;
constexpr uint8_t kStartModeSciHalfDuplex = 0x84;
constexpr uint8_t kStartModeSciDuplex = 0x85;

}  // namespace vq::emu
