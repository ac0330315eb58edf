// The layouts that come back from the board and the frame layouts the board, the workers, the
// monitor and the consoles share: the reply head, the 16-byte event records (CAN frame, J1850
// frame, error report) and the header word of every byte frame of the UART engine.
// All multi-byte fields are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "usb/include/kline_frame_header.h"

namespace vq {

inline uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void WriteLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void WriteLe32(uint8_t* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}

constexpr size_t kEventRecordSize = 16;
constexpr size_t kMaxEventRecordsPerReply = 16;
constexpr size_t kMaxByteFrame = 260;

// ---- KLineFrameHeader -----------------------------------------------------------------------
// The word's bits and KLineInitKind are the board's and the host's alike
// (usb/include/kline_frame_header.h); this is the host's view of one word.
struct KLineFrameHeader {
  uint16_t word = 0;

  static KLineFrameHeader Make(uint16_t count, uint8_t initKind) {
    return KLineFrameHeader{KLineHeaderWord(count, initKind)};
  }
  // The same word counting `count` bytes.
  KLineFrameHeader WithCount(size_t count) const { return KLineFrameHeader{KLineHeaderWithCount(word, count)}; }
  uint16_t Count() const { return KLineHeaderCount(word); }
  // Bit 11: set when the chip's checksum check of the received frame failed.
  bool ChecksumStatus() const { return KLineHeaderChecksumFailed(word); }
  uint8_t InitKind() const { return KLineHeaderInitKind(word); }
  bool SlaveResponseRequested() const { return KLineHeaderSlaveResponse(word); }
};

// ---- DeviceEventRecord ----------------------------------------------------------------------
enum EventKind : uint8_t { kEventJ1850 = 2, kEventError = 3 };  // anything else: a CAN frame

// Trace bus types.
enum TraceBusType : uint8_t { kBusCan = 0, kBusUart = 1, kBusJ1850 = 2, kBusError = 3 };

inline uint8_t EventRecordKind(const uint8_t* record) { return record[3] >> 4; }
// Bus type and direction a worker gives a received event record.
uint8_t EventRecordBusType(const uint8_t* record);
uint8_t EventRecordDirection(const uint8_t* record);

// One 16-byte event record of a reply, as a value.
struct DeviceEventRecord {
  std::array<uint8_t, kEventRecordSize> bytes{};

  static DeviceEventRecord Decode(const uint8_t* bytes16) {
    DeviceEventRecord record;
    for (size_t i = 0; i < kEventRecordSize; ++i) record.bytes[i] = bytes16[i];
    return record;
  }
  uint8_t Kind() const { return EventRecordKind(bytes.data()); }
  uint8_t BusType() const { return EventRecordBusType(bytes.data()); }
  uint8_t Direction() const { return EventRecordDirection(bytes.data()); }
};

// ---- CanFrameImage --------------------------------------------------------------------------
// word 0: bit 0 IDE, bit 1 remote (standard), bits 2-12 SID; word 1: bits 0-11 EID 17..6,
// bits 12-15 record kind; word 2: bits 0-3 DLC, bit 9 remote (extended), bits 10-15 EID 5..0;
// then 8 data bytes and 2 spare. The 29-bit identifier is SID << 18 | EID.
struct CanFrameImage {
  uint16_t word0 = 0;
  uint16_t word1 = 0;
  uint16_t word2 = 0;
  std::array<uint8_t, 8> data{};
  std::array<uint8_t, 2> spare{};

  // An 11-bit identifier frame.
  static CanFrameImage Standard(uint16_t id, uint8_t dlc, const uint8_t* bytes, bool remote = false);
  // A 29-bit identifier frame.
  static CanFrameImage Extended(uint32_t id, uint8_t dlc, const uint8_t* bytes, bool remote = false);
  static CanFrameImage Decode(const uint8_t* bytes16);
  void Encode(uint8_t* bytes16) const;
  std::array<uint8_t, 16> Bytes() const;

  bool IsExtended() const { return word0 & 1; }
  bool IsRemote() const { return IsExtended() ? ((word2 >> 9) & 1) : ((word0 >> 1) & 1); }
  uint16_t Sid() const { return (word0 >> 2) & 0x7FF; }
  uint32_t Eid() const { return (static_cast<uint32_t>(word1 & 0xFFF) << 6) | (word2 >> 10); }
  // The 11-bit identifier of a standard frame or the 29-bit one of an extended frame.
  uint32_t Identifier() const { return IsExtended() ? (static_cast<uint32_t>(Sid()) << 18 | Eid()) : Sid(); }
  uint8_t Dlc() const { return word2 & 0xF; }
  uint8_t KindNibble() const { return word1 >> 12; }
};

// ---- J1850FrameRecord -----------------------------------------------------------------------
// byte 0 flags (bit 0 PWM, bit 2 NB, bit 3 one-byte header, bit 7 received); byte 1 low nibble
// frame length with header and CRC (at most 12), high nibble IFR count; byte 3 high nibble 2;
// frame bytes from byte 4 with the CRC last, then the IFR bytes.
struct J1850FrameRecord {
  const uint8_t* bytes;  // 16 bytes

  bool Pwm() const { return bytes[0] & 0x01; }
  bool NormalisationBit() const { return (bytes[0] >> 2) & 1; }
  bool Received() const { return (bytes[0] >> 7) & 1; }
  // Frame length including header and CRC, bounded to 12.
  uint8_t FrameLength() const;
  // IFR bytes, bounded to what fits after the frame in the record.
  uint8_t IfrCount() const;
  // 1 when flag bit 3 or bit 4 of the first header byte is set, else 3.
  uint8_t HeaderLength() const { return ((bytes[0] & 0x08) || (bytes[4] & 0x10)) ? 1 : 3; }
  const uint8_t* Frame() const { return bytes + 4; }
  const uint8_t* Ifr() const { return bytes + 4 + FrameLength(); }
};

// ---- Replies --------------------------------------------------------------------------------
// What one reply carries, with every count bounded by the bytes really read: a byte frame is cut
// to what the reply holds after its 4-byte head (and to 260), event records to the whole records
// read (and to 16).
struct ReplyPacket {
  enum class Kind { kTooShort, kEmpty, kByteFrame, kEventRecords };
  Kind kind = Kind::kTooShort;
  uint8_t flags = 0;
  uint16_t word = 0;
  const uint8_t* payload = nullptr;
  size_t frameBytes = 0;   // kByteFrame: bytes of the frame
  size_t recordCount = 0;  // kEventRecords: whole records

  bool Protection() const { return flags & 0x08; }
  bool TxDone() const { return flags & 0x80; }
  const uint8_t* Record(size_t i) const { return payload + i * kEventRecordSize; }
};

// Classifies a reply of `bytesRead` bytes. A reply shorter than its 4-byte head is kTooShort (its
// flags are those it holds).
ReplyPacket ClassifyReply(const uint8_t* reply, int bytesRead);

}  // namespace vq
