// The LIN ID table the chip answers headers from (one byte per LIN identifier 0 to 63), the
// protected identifier with its two parity bits, and the classic and enhanced checksums.
//
// Entry bits: 7 IDEN (the chip takes part in this ID as a slave), 6 SRP (the master sends the
// header only and a slave responds), 5-4 LENC (data length: 0 free, 1 two, 2 four, 3 eight bytes),
// 3 CSM (1: enhanced checksum over the protected ID and the data; 0: classic, data only), 2 AFE
// (the chip answers from an automatic response buffer LACKBx), 1-0 AFP (which of the four).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vq {

constexpr size_t kLinIdCount = 64;
constexpr int kLinMaxId = 63;
// The longest master frame the console sends (the header count is data + 1, at most 256).
constexpr size_t kLinMaxFrameData = 255;

using LinIdTable = std::array<uint8_t, kLinIdCount>;

// The six fields of an entry, in the order the table's list and the editor show them.
enum class LinIdField { kIden, kSrp, kLenc, kCsm, kAfe, kAfp };
constexpr size_t kLinIdFieldCount = 6;

struct LinIdFieldLayout {
  LinIdField field;
  uint8_t shift;
  uint8_t mask;  // after the shift
};
extern const LinIdFieldLayout kLinIdFieldLayouts[kLinIdFieldCount];

uint8_t LinIdFieldValue(uint8_t entry, LinIdField field);
// The entry with one field replaced (the value is cut to the field's width).
uint8_t WithLinIdField(uint8_t entry, LinIdField field, uint8_t value);

inline bool LinIden(uint8_t entry) { return LinIdFieldValue(entry, LinIdField::kIden) != 0; }
inline bool LinSrp(uint8_t entry) { return LinIdFieldValue(entry, LinIdField::kSrp) != 0; }
inline uint8_t LinLenc(uint8_t entry) { return LinIdFieldValue(entry, LinIdField::kLenc); }
inline bool LinEnhanced(uint8_t entry) { return LinIdFieldValue(entry, LinIdField::kCsm) != 0; }

// The data length LENC prescribes: 2, 4, 8 for LENC 1, 2, 3; 0 (free length) for LENC 0.
int LinDataLength(uint8_t lenc);
// LENC as the LIN identifier ranges define it: 1 for IDs 0-31, 2 for 32-47, 3 for 48-61, 0 for 62
// and 63.
uint8_t LinStandardLenc(int id);

// Every entry IDEN 1, LENC by LinStandardLenc, the other fields 0 (0x90, 0xA0, 0xB0, 0x80).
LinIdTable DefaultLinIdTable();

// The protected identifier: the ID in bits 5-0, P0 = ID0^ID1^ID2^ID4 in bit 6,
// P1 = !(ID1^ID3^ID4^ID5) in bit 7.
uint8_t LinProtectedId(uint8_t id);
// Inverted eight-bit sum with carry (a sum above 255 loses 255) of `start` and the bytes.
uint8_t LinChecksum(uint8_t start, const uint8_t* bytes, size_t count);
// LIN 1.x: the data bytes only.
uint8_t LinClassicChecksum(const uint8_t* bytes, size_t count);
// LIN 2.x: the protected identifier and the data bytes.
uint8_t LinEnhancedChecksum(uint8_t id, const uint8_t* bytes, size_t count);
// The checksum an entry's CSM asks for.
uint8_t LinFrameChecksum(uint8_t entry, uint8_t id, const uint8_t* bytes, size_t count);

// ---- The table's list -------------------------------------------------------------------------
// Column titles: " ID", "IDEN", "SRP", "L.M", "CSM", "AFE", "AFP".
extern const char* const kLinIdListColumns[7];
// "42-0X2A": two decimal digits, "-0x", two hex digits, upper-cased.
std::string LinIdListIdText(int id);
// The seven cells of the row of `id`.
std::array<std::string, 7> LinIdListRow(int id, uint8_t entry);

}  // namespace vq
