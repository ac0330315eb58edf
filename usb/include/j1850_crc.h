// The CRC that ends every J1850 frame on the bus (VPW and PWM alike): CRC-8 with polynomial
// x^8 + x^4 + x^3 + x^2 + 1 (0x1D), initial value 0xFF, the result inverted. The chip appends it to
// the frames the host hands over and checks it on the frames it receives; the emulated board
// computes it the same way, and host code that builds a frame as the chip reports it uses it too.
// Header-only and free of every other dependency, so the board model and the host share it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq {

constexpr uint8_t kJ1850CrcPolynomial = 0x1D;

// The CRC of `count` bytes (header and data; over an in-frame response's data for IFR type 3).
constexpr uint8_t J1850Crc(const uint8_t* bytes, size_t count) {
  uint8_t crc = 0xFF;
  for (size_t i = 0; i < count; ++i) {
    crc = static_cast<uint8_t>(crc ^ bytes[i]);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 0x80) ? static_cast<uint8_t>((crc << 1) ^ kJ1850CrcPolynomial) : static_cast<uint8_t>(crc << 1);
    }
  }
  return static_cast<uint8_t>(~crc);
}

}  // namespace vq
