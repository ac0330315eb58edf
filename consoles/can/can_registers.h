// The CAN controller's register image that every CAN console holds and downloads alike, the
// bit-rate table, the hardware layout of acceptance masks and filters, and the frame-image edits
// the consoles make. No Qt.
//
// Mask and filter word (sent least significant byte first): bits 1-0 EID 17..16, bit 3 EXIDE
// (filter: matches extended frames) or MIDE (mask: the frame type takes part in the comparison),
// bits 15-5 SID, bits 31-16 EID 15..0. Its 29-bit identifier is SID << 18 | EID, its 11-bit
// identifier the SID.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "device/frame_layouts.h"

namespace vq {

constexpr int kCanFilterCount = 8;   // F0-F7: the filters the consoles use (F8-F15 stay 0)
constexpr int kCanMaskCount = 3;

// The chip's CAN registers and blocks the consoles write.
namespace can_regs {
constexpr uint8_t kTransceiver = 0x12;
constexpr uint8_t kBusSelect = 0x13;
constexpr uint8_t kBitTiming1 = 0x1A;
constexpr uint8_t kBitTiming2 = 0x1B;
constexpr uint8_t kBitTiming3 = 0x1C;
constexpr uint8_t kFilterEnables0 = 0x1D;
constexpr uint8_t kFilterEnables1 = 0x1E;
constexpr uint8_t kMskSel0 = 0x1F;  // MSKSEL 0..3: 0x1F..0x22
constexpr uint8_t kReg40 = 0x28;
constexpr uint8_t kCprocon = 0x29;
constexpr uint8_t kLongBusy = 0x2A;   // bit 0: a long transfer runs
constexpr uint8_t kLongCount = 0x2B;  // bytes the chip sends from the long buffer
constexpr uint8_t kMaskBlock0 = 0x09;    // MASK0..2: 0x09..0x0B
constexpr uint8_t kFilterBlock0 = 0x0C;  // F0..F7: 0x0C..0x13
constexpr uint8_t kFxbpBlock0 = 0x1C;    // FxBP 0, 1: 0x1C, 0x1D
constexpr uint8_t kTxBufferBlock0 = 0x1E;  // CTXB0..CTXB7: 0x1E..0x25
constexpr uint8_t kLongBuffer = 0x3E;      // 'W' target of the long buffer
constexpr size_t kLongBufferSize = 256;
}  // namespace can_regs

// CPROCON bits.
constexpr uint8_t kCproconEnable = 0x80;
constexpr uint8_t kCproconOp1e = 0x40;
constexpr uint8_t kCproconOp0e = 0x20;
constexpr uint8_t kCproconPtypeMask = 0x07;

struct CanRegisterImage {
  uint8_t mode = 0;              // CCTRL0 mode, bits 2-0: 0 Normal, 2 Loopback, 3 Listen
  uint8_t transceiver = 0;       // R 0x12: bit 0 EN, bit 1 NSTB
  uint8_t busSelect = 0;         // R 0x13: 0 high-speed, 1 single-wire
  uint8_t reg40 = 0;             // R 0x28
  uint8_t bitTiming1 = 0;        // R 0x1A: bits 7-6 SJW, bits 5-0 BRP
  uint8_t bitTiming2 = 0;        // R 0x1B: 0xC0 | SEG1PH << 3 | PRSEG
  uint8_t bitTiming3 = 0;        // R 0x1C: bits 2-0 SEG2PH
  uint8_t filterEnables0 = 0;    // R 0x1D: bit n enables Fn
  uint8_t filterEnables1 = 0;    // R 0x1E
  std::array<uint8_t, 4> mskSel{};     // R 0x1F..0x22: two bits per filter, 3 "None"
  std::array<uint32_t, 3> masks{};     // T 0x09..0x0B
  std::array<uint32_t, 16> filters{};  // T 0x0C..0x13 for F0-F7
  std::array<uint32_t, 2> fxbp{};      // T 0x1C, 0x1D: a nibble per filter, 0xF FIFO
  uint8_t cprocon = 0;           // R 0x29

  uint8_t Ptype() const { return cprocon & kCproconPtypeMask; }

  // Fields of the bit-timing registers.
  uint8_t Brp() const { return bitTiming1 & 0x3F; }
  uint8_t Sjw() const { return bitTiming1 >> 6; }
  uint8_t Seg1ph() const { return (bitTiming2 >> 3) & 7; }
  uint8_t Prseg() const { return bitTiming2 & 7; }
  uint8_t Seg2ph() const { return bitTiming3 & 7; }

  // MSKSEL of filter n (0-15): 0-2 a mask, 3 "None".
  uint8_t MaskSelect(int filter) const;
  void SetMaskSelect(int filter, uint8_t select);
  // FxBP nibble of filter n (0-15).
  uint8_t BufferPointer(int filter) const;
  void SetBufferPointer(int filter, uint8_t nibble);
};

// ---- Mask and filter words --------------------------------------------------------------------
inline uint16_t CanWordSid(uint32_t word) { return static_cast<uint16_t>((word >> 5) & 0x7FF); }
inline uint32_t CanWordIdentifier29(uint32_t word) {
  return static_cast<uint32_t>(CanWordSid(word)) << 18 | (word & 3u) << 16 | word >> 16;
}
inline bool CanWordIdeBit(uint32_t word) { return (word >> 3) & 1; }
// The word with its identifier replaced by a 29-bit identifier (bits 2, 3 and 4 kept).
uint32_t CanWordWithIdentifier29(uint32_t word, uint32_t identifier);
// The word with its SID replaced (every other bit kept).
uint32_t CanWordWithSid(uint32_t word, uint16_t sid);
// The word of an identifier: extended (29-bit, EXIDE/MIDE set) or standard (SID).
uint32_t CanWordFor(uint32_t identifier, bool extended);

// ---- Bit-rate table ---------------------------------------------------------------------------
struct CanBitTimingEntry {
  uint8_t brp;
  uint8_t sjw;
  uint8_t seg1ph;
  uint8_t seg2ph;
  uint8_t prseg;
  char label[16];
};
constexpr int kCanBitTimingRows = 12;
constexpr int kCanUserDefinedRow = 11;
extern const CanBitTimingEntry CanBitTimingTable[kCanBitTimingRows];

// Loads a row's codes into bit timing 1, 2 and 3 (bits 7-3 of bit timing 3 kept). An index out of
// the table changes nothing.
void ApplyBitTimingRow(CanRegisterImage& image, int index);
// Bit rate of the image's timing in bit/s (the chip's 50 ns clock, 1 + PRSEG + SEG1PH + SEG2PH
// quanta of (BRP + 1) clocks).
uint32_t CanBitRate(const CanRegisterImage& image);

// ---- Frame-image edits -------------------------------------------------------------------------
void SetFrameExtended(CanFrameImage& frame, bool extended);
void SetFrameSid(CanFrameImage& frame, uint16_t sid);
void SetFrameEid(CanFrameImage& frame, uint32_t eid);
void SetFrameDlc(CanFrameImage& frame, uint8_t dlc);
// Both remote bits (word 0 bit 1, word 2 bit 9).
void SetFrameRemote(CanFrameImage& frame, bool remote);
// An identifier typed into a frame's ID edit: 29-bit: SID = (v >> 18) & 0x7FF, EID = v & 0x3FFFF;
// 11-bit: SID = v & 0x7FF, the EID kept.
void SetFrameIdentifier(CanFrameImage& frame, uint32_t value, bool extended);
// "%.8X" of the 29-bit identifier or "%.3X" of the SID.
std::string FrameIdentifierText(const CanFrameImage& frame, bool extended);

// "%.2X", "%.3X", "%.8X" texts.
std::string Hex2(uint32_t value);
std::string Hex3(uint32_t value);
std::string Hex8(uint32_t value);

}  // namespace vq
