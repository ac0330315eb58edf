// A KW1281 ECU behind the UART engine in user-frame mode. The chip performs the 5-baud address,
// the key-byte exchange and the byte-by-byte complement handshake; what reaches this node and what
// it hands back are whole blocks [LEN][CNT][title][data][ETX].
#include <algorithm>

#include "usb/emulated/uart_peers.h"
#include "usb/include/kline_frame_header.h"

namespace vq::emu {

namespace {

constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kBlockAck = 0x09;
constexpr uint8_t kBlockNak = 0x0A;
constexpr uint8_t kBlockReadIdent = 0x00;
constexpr uint8_t kBlockClearFaults = 0x05;
constexpr uint8_t kBlockEnd = 0x06;
constexpr uint8_t kBlockFaultCodes = 0x07;
constexpr uint8_t kBlockGroupRead = 0x29;
constexpr uint8_t kBlockFaultAnswer = 0xFC;
constexpr uint8_t kBlockGroupAnswer = 0xE7;

std::vector<uint8_t> Ascii(uint8_t title, const char* text) {
  std::vector<uint8_t> data{title};
  for (const char* c = text; *c; ++c) data.push_back(static_cast<uint8_t>(*c));
  return data;
}

}  // namespace

const std::vector<std::vector<uint8_t>>& Kw1281EcuPeer::IdentificationData() {
  static const std::vector<std::vector<uint8_t>> blocks{
      Ascii(0xF6, "VQ2640-EMU  "),
      Ascii(0xF6, "KW1281 ECU  "),
      Ascii(0xF6, "  0001"),
  };
  return blocks;
}

void Kw1281EcuPeer::SendBlock(EmulatedBoard& board, const std::vector<uint8_t>& titleAndData) {
  counter_ = static_cast<uint8_t>(counter_ + 1);
  std::vector<uint8_t> block;
  block.reserve(titleAndData.size() + 3);
  block.push_back(static_cast<uint8_t>(titleAndData.size() + 2));
  block.push_back(counter_);
  block.insert(block.end(), titleAndData.begin(), titleAndData.end());
  block.push_back(kEtx);
  board.QueueByteFrame(KLineHeaderWord(block.size()), block);
}

void Kw1281EcuPeer::OnFrameSent(EmulatedBoard& board, uint16_t header, const std::vector<uint8_t>& bytes) {
  if (KLineHeaderInitKind(header) == kInitSlow) {
    QueueSlowInitReport(board, kKeyByte1, kKeyByte2);
    linkUp_ = true;
    counter_ = 0;
    nextIdBlock_ = 1;
    SendBlock(board, IdentificationData()[0]);
    return;
  }
  if (!linkUp_) return;

  // The chip sends the header's byte count, never more than the packet held.
  const size_t count = std::min<size_t>(KLineHeaderCount(header), bytes.size());
  if (count < 4 || bytes[0] != count - 1 || bytes[count - 1] != kEtx) return;
  // The tester's counter is taken as it comes: the next answer continues from it.
  counter_ = bytes[1];
  const uint8_t title = bytes[2];
  const std::vector<std::vector<uint8_t>>& ids = IdentificationData();
  switch (title) {
    case kBlockAck:
      if (nextIdBlock_ < ids.size()) {
        SendBlock(board, ids[nextIdBlock_++]);
      } else {
        SendBlock(board, {kBlockAck});
      }
      break;
    case kBlockReadIdent:
      nextIdBlock_ = 1;
      SendBlock(board, ids[0]);
      break;
    case kBlockFaultCodes:
      SendBlock(board, {kBlockFaultAnswer, 0xFF, 0xFF, 0x88});
      break;
    case kBlockClearFaults:
      SendBlock(board, {kBlockAck});
      break;
    case kBlockGroupRead:
      SendBlock(board, {kBlockGroupAnswer, 0x01, 0xC8, 0x1E});
      break;
    case kBlockEnd:
      linkUp_ = false;
      break;
    default:
      SendBlock(board, {kBlockNak});
      break;
  }
}

}  // namespace vq::emu
