/*
 * Packs and unpacks the six fields of an ID-table entry through one shift-and-mask table, builds
 * the default table from the standard LENC ranges, computes the protected ID and the checksum an
 * entry's CSM bit picks, and formats the list's cells. Every field access indexes
 * kLinIdFieldLayouts by the LinIdField value, so the enum order and the array order must stay the
 * same.
 */
#include "consoles/serial/lin_id_table.h"

#include <cstdio>

namespace vq {

// Also walked in order for the list's columns and the editor's combos, so a new field needs an
// enum value, a row here and a larger kLinIdFieldCount together.
const LinIdFieldLayout kLinIdFieldLayouts[kLinIdFieldCount] = {
    {LinIdField::kIden, 7, 0x1}, {LinIdField::kSrp, 6, 0x1}, {LinIdField::kLenc, 4, 0x3},
    {LinIdField::kCsm, 3, 0x1},  {LinIdField::kAfe, 2, 0x1}, {LinIdField::kAfp, 0, 0x3},
};

namespace {

const LinIdFieldLayout& Layout(LinIdField field) { return kLinIdFieldLayouts[static_cast<size_t>(field)]; }

}  // namespace

uint8_t LinIdFieldValue(uint8_t entry, LinIdField field) {
  const LinIdFieldLayout& layout = Layout(field);
  return static_cast<uint8_t>((entry >> layout.shift) & layout.mask);
}

uint8_t WithLinIdField(uint8_t entry, LinIdField field, uint8_t value) {
  const LinIdFieldLayout& layout = Layout(field);
  const uint8_t mask = static_cast<uint8_t>(layout.mask << layout.shift);
  // Bits beyond the field's width are dropped by the shifted mask: LENC (shift 4, mask 0x3) given
  // 5 stores 01, and the other six bits of entry are kept.
  return static_cast<uint8_t>((entry & ~mask) | ((value << layout.shift) & mask));
}

int LinDataLength(uint8_t lenc) {
  switch (lenc & 0x3) {
    case 1:
      return 2;
    case 2:
      return 4;
    case 3:
      return 8;
    default:
      return 0;
  }
}

uint8_t LinStandardLenc(int id) {
  if (id < 32) return 1;
  if (id < 48) return 2;
  if (id < 62) return 3;
  return 0;
}

LinIdTable DefaultLinIdTable() {
  LinIdTable table{};
  for (size_t id = 0; id < kLinIdCount; ++id) {
    uint8_t entry = WithLinIdField(0, LinIdField::kIden, 1);
    table[id] = WithLinIdField(entry, LinIdField::kLenc, LinStandardLenc(static_cast<int>(id)));
  }
  return table;
}

uint8_t LinProtectedId(uint8_t id) {
  const auto bit = [id](int n) { return (id >> n) & 1; };
  const int p0 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4);
  const int p1 = 1 ^ (bit(1) ^ bit(3) ^ bit(4) ^ bit(5));
  // ID 0x01 gives P0 1 and P1 1, so 0xC1.
  return static_cast<uint8_t>((id & 0x3F) | (p0 << 6) | (p1 << 7));
}

uint8_t LinChecksum(uint8_t start, const uint8_t* bytes, size_t count) {
  unsigned sum = start;
  for (size_t i = 0; i < count; ++i) {
    sum += bytes[i];
    if (sum > 0xFF) sum -= 0xFF;  // the carry goes back into bit 0
  }
  // Bytes 0xF0, 0x20 from 0: 0x110 becomes 0x11, and the checksum is 0xEE.
  return static_cast<uint8_t>(0xFF - sum);
}

uint8_t LinClassicChecksum(const uint8_t* bytes, size_t count) { return LinChecksum(0, bytes, count); }

uint8_t LinEnhancedChecksum(uint8_t id, const uint8_t* bytes, size_t count) {
  return LinChecksum(LinProtectedId(id), bytes, count);
}

uint8_t LinFrameChecksum(uint8_t entry, uint8_t id, const uint8_t* bytes, size_t count) {
  return LinEnhanced(entry) ? LinEnhancedChecksum(id, bytes, count) : LinClassicChecksum(bytes, count);
}

const char* const kLinIdListColumns[7] = {" ID", "IDEN", "SRP", "L.M", "CSM", "AFE", "AFP"};

std::string LinIdListIdText(int id) {
  char text[16];
  // IDs 0 to 63 give two digits each way, as "05-0X05".
  std::snprintf(text, sizeof text, "%.2d-0X%.2X", id, static_cast<unsigned>(id) & 0xFF);
  return text;
}

std::array<std::string, 7> LinIdListRow(int id, uint8_t entry) {
  std::array<std::string, 7> row;
  row[0] = LinIdListIdText(id);
  for (size_t f = 0; f < kLinIdFieldCount; ++f) {
    row[f + 1] = std::to_string(LinIdFieldValue(entry, kLinIdFieldLayouts[f].field));
  }
  return row;
}

}  // namespace vq
