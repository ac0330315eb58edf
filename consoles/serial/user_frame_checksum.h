// The checksum byte of the UART engine's frame check (UFRMV bit 3 on) as the consoles of the
// user-frame mode build it: the byte sum modulo 256, or, with UFLENCON bit 3 (CSM, "CHKMOD") set,
// its two's complement, so that the whole frame sums to 0 (SAE J1708).
#pragma once

#include <cstdint>
#include <vector>

namespace vq {

uint8_t FrameChecksum(const std::vector<uint8_t>& bytes, bool twosComplement);

// The bytes followed by their checksum when `withChecksum`, else the bytes as they are.
std::vector<uint8_t> WithFrameChecksum(std::vector<uint8_t> bytes, bool withChecksum, bool twosComplement);

}  // namespace vq
