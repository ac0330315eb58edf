/*
 * Decodes and builds the board's fixed byte layouts: the bus type and direction of a 16-byte event
 * record, CAN frame images packed into three little-endian words plus data, the bounds on J1850
 * record lengths, and the sorting of a raw reply by its 4-byte head. ClassifyReply bounds every
 * count it returns by the bytes actually read.
 */
#include "device/frame_layouts.h"

#include <algorithm>
#include <cstring>

namespace vq {

uint8_t EventRecordBusType(const uint8_t* record) {
  switch (EventRecordKind(record)) {
    case kEventJ1850: return kBusJ1850;
    case kEventError: return kBusError;
    default: return kBusCan;
  }
}

uint8_t EventRecordDirection(const uint8_t* record) {
  // J1850 records take their direction from flag bit 7 (received gives 1); CAN and error records
  // are always reported as received.
  if (EventRecordKind(record) == kEventJ1850) return (record[0] & 0x80) ? 1 : 0;
  return 1;
}

CanFrameImage CanFrameImage::Standard(uint16_t id, uint8_t dlc, const uint8_t* bytes, bool remote) {
  CanFrameImage f;
  // Example: id 0x123 with remote gives 0x123 << 2 = 0x48C, then | 0x2 = 0x48E; bit 0 (IDE) stays
  // 0, which marks the frame as standard.
  f.word0 = static_cast<uint16_t>(((id & 0x7FF) << 2) | (remote ? 0x2 : 0));
  f.word2 = dlc & 0xF;
  // The DLC nibble can hold up to 15, but the copy stops at 8 so the data array is never overrun;
  // with null bytes the data stays zero.
  if (bytes) std::memcpy(f.data.data(), bytes, std::min<uint8_t>(dlc, 8));
  return f;
}

CanFrameImage CanFrameImage::Extended(uint32_t id, uint8_t dlc, const uint8_t* bytes, bool remote) {
  CanFrameImage f;
  // Example: id 0x12345678 gives sid 0x48D and eid 0x5678, so word1 = 0x159 and word2 starts with
  // 0x38 << 10 = 0xE000; Identifier() rebuilds 0x12345678 from these.
  const uint32_t sid = (id >> 18) & 0x7FF;
  const uint32_t eid = id & 0x3FFFF;
  f.word0 = static_cast<uint16_t>((sid << 2) | 1);
  f.word1 = static_cast<uint16_t>((eid >> 6) & 0xFFF);
  f.word2 = static_cast<uint16_t>(((eid & 0x3F) << 10) | (remote ? 0x200 : 0) | (dlc & 0xF));
  if (bytes) std::memcpy(f.data.data(), bytes, std::min<uint8_t>(dlc, 8));
  return f;
}

CanFrameImage CanFrameImage::Decode(const uint8_t* b) {
  CanFrameImage f;
  f.word0 = ReadLe16(b);
  f.word1 = ReadLe16(b + 2);
  f.word2 = ReadLe16(b + 4);
  std::memcpy(f.data.data(), b + 6, 8);
  std::memcpy(f.spare.data(), b + 14, 2);
  return f;
}

void CanFrameImage::Encode(uint8_t* b) const {
  WriteLe16(b, word0);
  WriteLe16(b + 2, word1);
  WriteLe16(b + 4, word2);
  std::memcpy(b + 6, data.data(), 8);
  std::memcpy(b + 14, spare.data(), 2);
}

std::array<uint8_t, 16> CanFrameImage::Bytes() const {
  std::array<uint8_t, 16> out{};
  Encode(out.data());
  return out;
}

// The nibble can reach 15, but only the 12 bytes after the record's 4-byte head can hold a frame.
uint8_t J1850FrameRecord::FrameLength() const { return std::min<uint8_t>(bytes[1] & 0xF, 12); }

// Example: length nibble 10 and IFR nibble 5 leave room 2, so the count is 2 and Ifr() stays
// inside the 16 bytes.
uint8_t J1850FrameRecord::IfrCount() const {
  const uint8_t room = static_cast<uint8_t>(12 - FrameLength());
  return std::min<uint8_t>(bytes[1] >> 4, room);
}

ReplyPacket ClassifyReply(const uint8_t* reply, int bytesRead) {
  ReplyPacket v;
  // Flags are taken as soon as byte 1 exists, so a too-short reply still reports them.
  if (bytesRead >= 2) v.flags = reply[1];
  if (bytesRead < 4) return v;
  v.word = ReadLe16(reply + 2);
  v.payload = reply + 4;
  // Cannot underflow, because bytesRead is at least 4 here.
  const size_t available = static_cast<size_t>(bytesRead) - 4;
  if (v.word == 0) {
    v.kind = ReplyPacket::Kind::kEmpty;
  } else if (v.flags & 0x10) {
    v.kind = ReplyPacket::Kind::kByteFrame;
    // Example: header count 300 and 64 bytes read give min(300, 260, 60) = 60.
    v.frameBytes = std::min<size_t>({static_cast<size_t>(KLineFrameHeader{v.word}.Count()), kMaxByteFrame, available});
  } else {
    v.kind = ReplyPacket::Kind::kEventRecords;
    // Example: word 5 and 52 bytes read give 48 / 16 = 3 whole records.
    v.recordCount = std::min<size_t>({static_cast<size_t>(v.word), kMaxEventRecordsPerReply,
                                      available / kEventRecordSize});
  }
  return v;
}

}  // namespace vq
