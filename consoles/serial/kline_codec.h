// The K-line frame codec: the ['W' 0x3F ...] packet of a frame for the UART engine's FIFO, the
// ISO 14230 frame (format byte, addresses, length byte, checksum) and the tester-present frame.
// Plain bytes in, plain bytes out: no mailbox, no window, so the consoles and the simulator's
// K-line responders build and check frames with the same code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq {

// Sum of the bytes modulo 256.
uint8_t ByteSum(const std::vector<uint8_t>& bytes);


// ['W' 0x57, 0x3F, uint16 (count + 2), KLineFrameHeader (count, initKind), frame bytes], with
// count = the frame's byte count (checksum included); both words little-endian.
std::vector<uint8_t> UartFramePacket(const std::vector<uint8_t>& frame, uint8_t initKind);


// ---- ISO 14230 --------------------------------------------------------------------------------
enum Iso14230FrameType : uint8_t {
  kIso14230NoAddress = 0,   // format byte, data, checksum
  kIso14230Carb = 1,        // ISO 9141-2 header: format byte typed by the user, target, source
  kIso14230Physical = 2,    // 0x80 | length
  kIso14230Functional = 3,  // 0xC0 | length
};

constexpr size_t kIso14230MaxData = 255;
// The largest length the format byte's six bits carry.
constexpr size_t kIso14230MaxInlineLength = 63;
constexpr uint8_t kCarbFormatByte = 0x68;

struct Iso14230Frame {
  uint8_t frameType = kIso14230Functional;
  uint8_t format = 0xC1;  // derived by Iso14230FormatByte, except a CARB byte typed by the user
  uint8_t target = 0x33;
  uint8_t source = 0xF1;
  bool additionalLengthFlag = false;  // the "additional length byte" box
  std::vector<uint8_t> data{0x81};    // service identifier first, at most 255 bytes
};

// Whether the frame carries the additional length byte: never for CARB; when the box is checked;
// and whenever the data are longer than the format byte's six bits can say.
bool Iso14230HasLengthByte(uint8_t frameType, bool additionalLengthFlag, size_t dataLength);
// The format byte of a frame type: CARB 0x68; otherwise the type's address bits (0x00, 0x80,
// 0xC0) or'ed with the length when no length byte follows.
uint8_t Iso14230FormatByte(uint8_t frameType, bool additionalLengthFlag, size_t dataLength);
// A CARB format byte's bits 7-6 must be 01: (value & 0x3F) | 0x40 when they are not.
uint8_t CarbFormatFixed(uint8_t value);

// The frame without its checksum: format, target and source (not for type 0), the length byte,
// the data.
std::vector<uint8_t> Iso14230FrameBody(const Iso14230Frame& frame);
uint8_t Iso14230Checksum(const Iso14230Frame& frame);
// The whole frame, checksum last.
std::vector<uint8_t> Iso14230FrameBytes(const Iso14230Frame& frame);

// ---- Tester present ---------------------------------------------------------------------------
constexpr size_t kTesterPresentMaxBytes = 16;

// The whole frame without its checksum (header included); the checksum is the byte sum.
struct TesterPresentFrame {
  std::vector<uint8_t> bytes{0xC1, 0x33, 0xF1, 0x3E};

  uint8_t Checksum() const { return ByteSum(bytes); }
  // Stored bytes + 1 (the checksum): the KLineFrameHeader count.
  size_t Length() const { return bytes.size() + 1; }
  std::vector<uint8_t> FrameBytes() const;
};

}  // namespace vq
