// J1850 frames as the host hands them to the chip: the 16-byte frame record (the J1850FrameRecord
// layout the board also reports frames in) and the 0xA0 transmit packet that carries it. The chip
// appends the CRC, so a record counts the CRC in its length nibble but leaves its place empty.
// Also the header byte's bits as the console's bit list shows them. No console state here: the
// J1850 console and the ECU simulator's J1850 responder build their records with the same code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vq {

using J1850Record = std::array<uint8_t, 16>;
using J1850TransmitPacket = std::array<uint8_t, 20>;

constexpr size_t kJ1850MaxFrameLength = 12;  // header, data and CRC
constexpr size_t kJ1850MaxFrameBytes = 11;   // header and data: the CRC takes the twelfth place
constexpr uint8_t kJ1850RecordOneByteHeader = 0x08;  // byte 0 bit 3

// Bits of the first header byte: P P P H K Y Z Z (bit 7 to bit 0).
constexpr uint8_t kJ1850HeaderH = 0x10;  // set: a one-byte header
constexpr uint8_t kJ1850HeaderK = 0x08;  // clear: the sender asks for an in-frame response
constexpr uint8_t kJ1850HeaderY = 0x04;  // set: physical addressing; clear: functional

// Header bytes of a frame whose first header byte is `first`: 1 in one-byte-header mode or when
// its H bit is set, else 3 (first byte, target, source).
inline size_t J1850HeaderLength(uint8_t first, bool oneByteMode) {
  return (oneByteMode || (first & kJ1850HeaderH)) ? 1 : 3;
}

// A record of `bytes` (header and data, at most 11 kept) with flags byte `flags`:
// [flags, (n + 1) & 0x0F, 0, 0, the n bytes, zeros].
J1850Record J1850RecordOf(uint8_t flags, const std::vector<uint8_t>& bytes);
// The header and data bytes a record carries: length nibble - 1 of them (none below 2, at most 11).
std::vector<uint8_t> J1850RecordFrameBytes(const J1850Record& record);

// [0xA0, flags, 0x10, 0x00, the record]: bit 7 of the flags byte says a frame follows, its low
// nibble 2 the J1850 engine, and bits 6-4 stay as `previousFlags` (byte 1 of the packet buffer
// before) has them. Built from the record's frame bytes alone: the CRC place and everything after
// the frame are 0, bytes 2 and 3 of the record too, whatever the record held there.
J1850TransmitPacket J1850TransmitPacketFor(const J1850Record& record, uint8_t previousFlags);
// Queues the transmit packet of `record` in the mailbox (only while no packet waits), its flags
// byte built on byte 1 of g_TxFramePacket. Send Frame and the keep-wake tick both queue here.
bool QueueJ1850Frame(const J1850Record& record);

// The keep-wake frame from its hex text: at most 11 bytes (header and data) in a record with
// flags 0. `count` gets the number of bytes kept.
J1850Record J1850KeepWakeRecord(const std::string& text, size_t& count);

// The eight cells of the header-bit list for `first`: bit 7 first, "1" or "0".
std::array<std::string, 8> J1850HeaderBitCells(uint8_t first);
// The byte the cells stand for: cell 0 is bit 7; a cell counts as 1 when its text contains "1".
uint8_t J1850PackHeaderBits(const std::array<std::string, 8>& cells);
// A click on cell `index` (0 = bit 7): "1" becomes "0", anything else "1".
void J1850ToggleHeaderBit(std::array<std::string, 8>& cells, size_t index);

}  // namespace vq
