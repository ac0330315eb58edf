/*
 * Computes the frame checksum byte and appends it to a copy of the frame when asked.
 */
#include "consoles/serial/user_frame_checksum.h"

#include "consoles/serial/kline_frame.h"

namespace vq {

uint8_t FrameChecksum(const std::vector<uint8_t>& bytes, bool twosComplement) {
  const uint8_t sum = ByteSum(bytes);
  // Bytes summing to 0x01 give 0x01, or 0xFF in two's complement; a sum of 0 gives 0 either way.
  return twosComplement ? static_cast<uint8_t>(0x100 - sum) : sum;
}

std::vector<uint8_t> WithFrameChecksum(std::vector<uint8_t> bytes, bool withChecksum, bool twosComplement) {
  if (withChecksum) {
    const uint8_t checksum = FrameChecksum(bytes, twosComplement);
    bytes.push_back(checksum);
  }
  return bytes;
}

}  // namespace vq
