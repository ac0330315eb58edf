/*
 * Encodes K-line frames as plain byte vectors: the FIFO write packet for the UART engine, ISO
 * 14230 frames with their format byte, optional length byte and modulo-256 checksum, and the
 * tester-present frame. Iso14230FrameBody lays out the bytes. Iso14230Checksum and
 * Iso14230FrameBytes both sum that same body, so checksum and frame agree on the layout.
 * Iso14230HasLengthByte is shared by the format-byte and body builders, which keeps the inline
 * length and the length byte from both being used.
 */
#include "consoles/serial/kline_codec.h"

#include "device/frame_layouts.h"
#include "device/usb_link.h"  // the command and target bytes of the packet

namespace vq {

uint8_t ByteSum(const std::vector<uint8_t>& bytes) {
  unsigned sum = 0;
  for (uint8_t b : bytes) sum += b;
  return static_cast<uint8_t>(sum & 0xFF);
}

std::vector<uint8_t> UartFramePacket(const std::vector<uint8_t>& frame, uint8_t initKind) {
  // The count and the length word are cut to 16 bits; the length adds 2 for the header word that
  // precedes the frame bytes.
  const uint16_t count = static_cast<uint16_t>(frame.size());
  const uint16_t length = static_cast<uint16_t>(count + 2);
  const uint16_t header = KLineFrameHeader::Make(count, initKind).word;
  std::vector<uint8_t> packet{CMD_WRITE_DATA,
                              kDataTargetFrameFifo,
                              static_cast<uint8_t>(length & 0xFF),
                              static_cast<uint8_t>(length >> 8),
                              static_cast<uint8_t>(header & 0xFF),
                              static_cast<uint8_t>(header >> 8)};
  packet.insert(packet.end(), frame.begin(), frame.end());
  return packet;
}

bool Iso14230HasLengthByte(uint8_t frameType, bool additionalLengthFlag, size_t dataLength) {
  if (frameType == kIso14230Carb) return false;
  return additionalLengthFlag || dataLength > kIso14230MaxInlineLength;
}

uint8_t Iso14230FormatByte(uint8_t frameType, bool additionalLengthFlag, size_t dataLength) {
  if (frameType == kIso14230Carb) return kCarbFormatByte;
  uint8_t address = 0x00;
  if (frameType == kIso14230Physical) address = 0x80;
  if (frameType == kIso14230Functional) address = 0xC0;
  if (Iso14230HasLengthByte(frameType, additionalLengthFlag, dataLength)) return address;
  // Example: a functional frame with 3 data bytes and no length byte gives 0xC0 | 3 = 0xC3; 64
  // data bytes force a length byte and leave 0xC0.
  return static_cast<uint8_t>(address | (dataLength & 0x3F));
}

uint8_t CarbFormatFixed(uint8_t value) {
  // Bits 7-6 already 01 pass unchanged; 0xC1 becomes 0x41.
  if ((value & 0xC0) == 0x40) return value;
  return static_cast<uint8_t>((value & 0x3F) | 0x40);
}

std::vector<uint8_t> Iso14230FrameBody(const Iso14230Frame& frame) {
  std::vector<uint8_t> body;
  body.reserve(frame.data.size() + 4);
  body.push_back(frame.format);
  if (frame.frameType != kIso14230NoAddress) {
    body.push_back(frame.target);
    body.push_back(frame.source);
  }
  if (Iso14230HasLengthByte(frame.frameType, frame.additionalLengthFlag, frame.data.size())) {
    body.push_back(static_cast<uint8_t>(frame.data.size()));
  }
  body.insert(body.end(), frame.data.begin(), frame.data.end());
  return body;
}

uint8_t Iso14230Checksum(const Iso14230Frame& frame) { return ByteSum(Iso14230FrameBody(frame)); }

std::vector<uint8_t> Iso14230FrameBytes(const Iso14230Frame& frame) {
  std::vector<uint8_t> bytes = Iso14230FrameBody(frame);
  bytes.push_back(ByteSum(bytes));
  return bytes;
}

std::vector<uint8_t> TesterPresentFrame::FrameBytes() const {
  std::vector<uint8_t> frame = bytes;
  frame.push_back(Checksum());
  return frame;
}

}  // namespace vq
