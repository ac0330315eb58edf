// The user-frame mode (0x83) serves three consoles; the node on the bus is chosen from what the
// register download left on the board when the engine starts.
#include <numeric>

#include "usb/emulated/uart_peers.h"
#include "usb/include/kline_frame_header.h"

namespace vq::emu {

namespace {
// The first byte of the packet on which the user-frame node is chosen.
constexpr uint8_t kCommandStart = 0xB1;
constexpr uint8_t kRegMessagePeriod = 0x3C;
constexpr uint8_t kRegUfrmv = 0x2E;
constexpr uint8_t kMessagePeriodSet = 0x80;  // register 0x3C bit 7: the J1708 message period
constexpr uint8_t kPerByteChecks = 0xC0;     // UFRMV bits 7 and 6: the KW1281 byte handshake
constexpr uint8_t kChecksumByteOn = 0x08;    // UFRMV bit 3
constexpr uint8_t kRegUflencon = 0x2F;
constexpr uint8_t kTwosComplementSum = 0x08;  // UFLENCON bit 3
constexpr uint8_t kRegBaudBlock = 0x2A;
constexpr uint16_t kDefaultBrg = 239;
}  // namespace

uint16_t BoardBrg(const EmulatedBoard& board) {
  const std::vector<uint8_t> baud = board.Block(kRegBaudBlock);
  // Low byte first; a block shorter than 2 bytes gives 239.
  return baud.size() >= 2 ? static_cast<uint16_t>(baud[0] | (baud[1] << 8)) : kDefaultBrg;
}

std::vector<uint8_t> SlowInitReport(const EmulatedBoard& board, uint8_t keyByte1, uint8_t keyByte2) {
  const uint16_t brg = BoardBrg(board);
  // Layout: two zero bytes, BRG low and high, a zero byte, then the key bytes. BRG 239 with keys
  // 01 8A gives 00 00 EF 00 00 01 8A.
  return {0x00, 0x00, static_cast<uint8_t>(brg & 0xFF), static_cast<uint8_t>(brg >> 8), 0x00, keyByte1, keyByte2};
}

void QueueSlowInitReport(EmulatedBoard& board, uint8_t keyByte1, uint8_t keyByte2) {
  const std::vector<uint8_t> report = SlowInitReport(board, keyByte1, keyByte2);
  board.QueueByteFrame(KLineHeaderWord(report.size(), kInitSlow), report);
}

bool ChipChecksumOn(const EmulatedBoard& board) { return board.Register(kRegUfrmv) & kChecksumByteOn; }

uint8_t ChipChecksum(const EmulatedBoard& board, const std::vector<uint8_t>& bytes) {
  // The sum is taken mod 256. Its two's complement for a sum of 0x1F3 is 0x100 - 0xF3 = 0x0D, and
  // a sum of 0 stays 0 after the cast.
  uint8_t sum = static_cast<uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u) & 0xFF);
  if (board.Register(kRegUflencon) & kTwosComplementSum) sum = static_cast<uint8_t>(0x100 - sum);
  return sum;
}

std::shared_ptr<BusPeer> UserFramePeer::ChooseFor(const EmulatedBoard& board) {
  // Order decides ties: the period bit wins even when both KW1281 check bits are also set.
  if (board.Register(kRegMessagePeriod) & kMessagePeriodSet) return std::make_shared<J1708NodePeer>();
  if ((board.Register(kRegUfrmv) & kPerByteChecks) == kPerByteChecks) return std::make_shared<Kw1281EcuPeer>();
  return std::make_shared<Iso9141EcuPeer>();
}

void UserFramePeer::OnFrameSent(EmulatedBoard& board, uint16_t header, const std::vector<uint8_t>& bytes) {
  // Until a node is chosen, frames are dropped.
  if (chosen_) chosen_->OnFrameSent(board, header, bytes);
}

void UserFramePeer::OnRawBytesSent(EmulatedBoard& board, const std::vector<uint8_t>& bytes) {
  if (chosen_) chosen_->OnRawBytesSent(board, bytes);
}

void UserFramePeer::OnPacket(EmulatedBoard& board, const uint8_t* packet, size_t length) {
  // The choice is made once, on the first packet starting with 0xB1, so it reflects the registers
  // at that moment; later downloads do not change the node.
  if (!chosen_ && length > 0 && packet[0] == kCommandStart) chosen_ = ChooseFor(board);
  if (chosen_) chosen_->OnPacket(board, packet, length);
}

}  // namespace vq::emu
