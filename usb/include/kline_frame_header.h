// The header word in front of every byte frame of the chip's UART engine (K-line, LIN, J1708, SCI,
// UART): in the host's frame packets ('W' 0x3F), in a reply that carries a received byte frame and
// as the info word of a trace record. The board (and the emulated board's nodes) build it and the
// host reads it with these same definitions, so a bit cannot mean one thing on one side of the pipes
// and another on the other. Header-only and free of every other dependency, like j1850_crc.h.
//
//   bits 0-8    byte count of the frame, checksum included (at most 260)
//   bits 9-10   0
//   bit 11      set: the chip's checksum check of a received frame failed; clear on every frame
//               that passed it or that the chip did not check
//   bits 12-14  initialisation kind (KLineInitKind)
//   bit 15      LIN: a slave response is requested for the identifier in the frame's first byte
#pragma once

#include <cstddef>
#include <cstdint>

namespace vq {

enum KLineInitKind : uint8_t {
  kInitNone = 0,
  kInitFast = 1,
  kInitSlow = 2,
  kInitUser = 3,
  kInitEcuSeen = 7,  // received only: the chip saw an ECU initialisation on the bus
};

namespace kline_header {
constexpr uint16_t kCountMask = 0x01FF;
constexpr uint16_t kChecksumError = 0x0800;
constexpr unsigned kInitKindShift = 12;
constexpr uint16_t kInitKindMask = 0x7000;
constexpr uint16_t kSlaveResponse = 0x8000;
}  // namespace kline_header

// What the chip's checksum check made of a received frame.
enum class KLineChecksumCheck : uint8_t { kPassed, kFailed };

// The word of a frame of `count` bytes with initialisation kind `initKind`; a received frame whose
// check failed carries bit 11.
constexpr uint16_t KLineHeaderWord(size_t count, uint8_t initKind = kInitNone,
                                   KLineChecksumCheck check = KLineChecksumCheck::kPassed) {
  return static_cast<uint16_t>((count & kline_header::kCountMask) |
                               ((static_cast<unsigned>(initKind) << kline_header::kInitKindShift) &
                                kline_header::kInitKindMask) |
                               (check == KLineChecksumCheck::kFailed ? kline_header::kChecksumError : 0u));
}

// LIN: the word of a frame of `count` bytes for which a slave response is requested (bit 15).
constexpr uint16_t KLineSlaveResponseWord(size_t count) {
  return static_cast<uint16_t>(KLineHeaderWord(count) | kline_header::kSlaveResponse);
}

// `word` with its byte count replaced by `count`, every other bit kept.
constexpr uint16_t KLineHeaderWithCount(uint16_t word, size_t count) {
  return static_cast<uint16_t>((word & ~kline_header::kCountMask) | (count & kline_header::kCountMask));
}

constexpr uint16_t KLineHeaderCount(uint16_t word) { return word & kline_header::kCountMask; }
constexpr uint8_t KLineHeaderInitKind(uint16_t word) {
  return static_cast<uint8_t>((word & kline_header::kInitKindMask) >> kline_header::kInitKindShift);
}
constexpr bool KLineHeaderChecksumFailed(uint16_t word) { return (word & kline_header::kChecksumError) != 0; }
constexpr bool KLineHeaderSlaveResponse(uint16_t word) { return (word & kline_header::kSlaveResponse) != 0; }

}  // namespace vq
