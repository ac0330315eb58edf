/*
 * Builds J1850 frame records and the transmit packets that carry them, reads a record's frame
 * bytes back, and maps the first header byte to and from the eight text cells of the header-bit
 * list. J1850RecordOf writes the length nibble as the byte count plus one for the CRC the chip
 * appends, and J1850RecordFrameBytes undoes that. The transmit packet is assembled from those
 * recovered bytes alone. QueueJ1850Frame builds that packet on the flags byte already in
 * g_TxFramePacket and hands it to QueueTxPacket.
 */
#include "consoles/serial/j1850_frame.h"

#include <algorithm>

#include "app/hex_text.h"
#include "device/usb_link.h"
#include "device/worker.h"

namespace vq {

namespace {

constexpr size_t kRecordFrameOffset = 4;
constexpr uint8_t kTransmitFlags = 0x80 | 0x02;  // a frame follows, J1850 engine
constexpr uint8_t kKeptFlags = 0x70;              // bits 6-4 stay as they were

}  // namespace

J1850Record J1850RecordOf(uint8_t flags, const std::vector<uint8_t>& bytes) {
  J1850Record record{};
  const size_t n = std::min(bytes.size(), kJ1850MaxFrameBytes);
  record[0] = flags;
  // Example: 3 bytes give (3 + 1) & 0x0F = 4; the most kept, 11 bytes, give 12, which still fits
  // the nibble.
  record[1] = static_cast<uint8_t>((n + 1) & 0x0F);
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), record.begin() + kRecordFrameOffset);
  return record;
}

std::vector<uint8_t> J1850RecordFrameBytes(const J1850Record& record) {
  // A nibble above 12 is clamped to 12, so at most 11 bytes come back; a nibble of 0 or 1 leaves
  // no header byte and yields an empty vector.
  const size_t length = std::min<size_t>(record[1] & 0x0F, kJ1850MaxFrameLength);
  if (length < 2) return {};
  const auto begin = record.begin() + kRecordFrameOffset;
  return std::vector<uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(length - 1));
}

J1850TransmitPacket J1850TransmitPacketFor(const J1850Record& record, uint8_t previousFlags) {
  J1850TransmitPacket packet{};
  packet[0] = CMD_POLL;
  // Example: previousFlags 0xF5 keeps 0x70 and adds 0x82, giving 0xF2.
  packet[1] = static_cast<uint8_t>((previousFlags & kKeptFlags) | kTransmitFlags);
  packet[2] = 0x10;  // 16 record bytes follow
  packet[3] = 0x00;
  const std::vector<uint8_t> frame = J1850RecordFrameBytes(record);
  packet[4] = record[0];
  packet[5] = static_cast<uint8_t>(record[1] & 0x0F);  // no IFR bytes in a frame the host sends
  std::copy(frame.begin(), frame.end(), packet.begin() + 4 + kRecordFrameOffset);
  return packet;
}

bool QueueJ1850Frame(const J1850Record& record) {
  const J1850TransmitPacket packet = J1850TransmitPacketFor(record, g_TxFramePacket[1]);
  return QueueTxPacket(packet.data(), packet.size());
}

J1850Record J1850KeepWakeRecord(const std::string& text, size_t& count) {
  std::string cleaned = text;
  std::vector<uint8_t> bytes = HexTextToBytes(cleaned);
  if (bytes.size() > kJ1850MaxFrameBytes) bytes.resize(kJ1850MaxFrameBytes);
  count = bytes.size();
  return J1850RecordOf(0x00, bytes);
}

std::array<std::string, 8> J1850HeaderBitCells(uint8_t first) {
  std::array<std::string, 8> cells;
  for (size_t i = 0; i < 8; ++i) cells[i] = ((first >> (7 - i)) & 1) ? "1" : "0";
  return cells;
}

uint8_t J1850PackHeaderBits(const std::array<std::string, 8>& cells) {
  uint8_t value = 0;
  for (size_t i = 0; i < 8; ++i) {
    if (cells[i].find('1') != std::string::npos) value = static_cast<uint8_t>(value | (0x80 >> i));
  }
  return value;
}

void J1850ToggleHeaderBit(std::array<std::string, 8>& cells, size_t index) {
  if (index >= cells.size()) return;
  cells[index] = cells[index] == "1" ? "0" : "1";
}

}  // namespace vq
