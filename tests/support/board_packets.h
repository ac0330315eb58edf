// The exact packets a register download writes, for comparing with the emulated board's log.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vq::test {

using PacketBytes = std::vector<uint8_t>;

// 'R': [0x52, register, value, 0x00] (byte 3 as a cleared buffer leaves it).
inline PacketBytes RegisterWritePacket(uint8_t reg, uint8_t value) { return {0x52, reg, value, 0x00}; }

// 'T': [0x54, block, count, 0x00, data...].
inline PacketBytes BlockWritePacket(uint8_t block, const std::vector<uint8_t>& data) {
  PacketBytes packet(4 + data.size());
  packet[0] = 0x54;
  packet[1] = block;
  packet[2] = static_cast<uint8_t>(data.size());
  std::copy(data.begin(), data.end(), packet.begin() + 4);
  return packet;
}

// 'W': [0x57, target, uint16 length little-endian, data...].
inline PacketBytes DataWritePacket(uint8_t target, const std::vector<uint8_t>& data) {
  PacketBytes packet(4 + data.size());
  packet[0] = 0x57;
  packet[1] = target;
  packet[2] = static_cast<uint8_t>(data.size() & 0xFF);
  packet[3] = static_cast<uint8_t>(data.size() >> 8);
  std::copy(data.begin(), data.end(), packet.begin() + 4);
  return packet;
}

}  // namespace vq::test
