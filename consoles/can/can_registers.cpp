/*
 * Packs and unpacks the fields of the CAN register image, the acceptance mask and filter words and
 * the transmit frame image, and formats values as fixed-width hex text. The setters mask each
 * value into its bit field and keep the flag bits around it, so the edits can be made in any
 * order. An identifier is split into an 11-bit SID and an 18-bit EID in both the mask words and
 * the frame image, and is put back together as SID << 18 | EID.
 */
#include "consoles/can/can_registers.h"

#include <cstdio>

namespace vq {

// Each byte holds four two-bit selects, so filter 5 is read from byte 1 at shift 2. A filter out
// of range reads as 3, the "None" select.
uint8_t CanRegisterImage::MaskSelect(int filter) const {
  if (filter < 0 || filter >= 16) return 3;
  return (mskSel[filter / 4] >> (2 * (filter % 4))) & 3;
}

// Clears the filter's two bits before OR-ing in the new select. A select above 3 keeps only its
// low two bits, and a filter out of range changes nothing.
void CanRegisterImage::SetMaskSelect(int filter, uint8_t select) {
  if (filter < 0 || filter >= 16) return;
  const int shift = 2 * (filter % 4);
  uint8_t& byte = mskSel[filter / 4];
  byte = static_cast<uint8_t>((byte & ~(3 << shift)) | ((select & 3) << shift));
}

// Each 32-bit word holds eight nibbles, so filter 9 is read from word 1 at shift 4. A filter out
// of range reads as 0xF, the FIFO value.
uint8_t CanRegisterImage::BufferPointer(int filter) const {
  if (filter < 0 || filter >= 16) return 0xF;
  return (fxbp[filter / 8] >> (4 * (filter % 8))) & 0xF;
}

void CanRegisterImage::SetBufferPointer(int filter, uint8_t nibble) {
  if (filter < 0 || filter >= 16) return;
  const int shift = 4 * (filter % 8);
  uint32_t& word = fxbp[filter / 8];
  word = (word & ~(0xFu << shift)) | (static_cast<uint32_t>(nibble & 0xF) << shift);
}

// Example: identifier 0x18DB33F1 gives SID 0x636, EID 17..16 = 3 and EID 15..0 = 0x33F1.
uint32_t CanWordWithIdentifier29(uint32_t word, uint32_t identifier) {
  const uint32_t sid = (identifier >> 18) & 0x7FF;
  const uint32_t eidHigh = (identifier >> 16) & 3;
  const uint32_t eidLow = identifier & 0xFFFF;
  return (word & 0x1Cu) | sid << 5 | eidHigh | eidLow << 16;
}

uint32_t CanWordWithSid(uint32_t word, uint16_t sid) {
  return (word & ~(0x7FFu << 5)) | static_cast<uint32_t>(sid & 0x7FF) << 5;
}

// An extended word starts from 0x08, so bit 3 (EXIDE/MIDE) is set. A standard word starts from 0,
// so that bit is clear and the bits above the 11-bit SID are dropped.
uint32_t CanWordFor(uint32_t identifier, bool extended) {
  if (extended) return CanWordWithIdentifier29(0x08, identifier);
  return CanWordWithSid(0, static_cast<uint16_t>(identifier));
}

// Every row: SJW 4 TQ, SEG1PH 8 TQ, SEG2PH 6 TQ, PRSEG 5 TQ, so 20 quanta a bit and
// 1000 kbit/s / (BRP + 1). "125  KBPS" carries BRP 7, the rate its label names.
const CanBitTimingEntry CanBitTimingTable[kCanBitTimingRows] = {
    {0, 3, 7, 5, 4, "1000 KBPS"},  {1, 3, 7, 5, 4, "500  KBPS"},  {3, 3, 7, 5, 4, "250  KBPS"},
    {4, 3, 7, 5, 4, "200  KBPS"},  {7, 3, 7, 5, 4, "125  KBPS"},  {9, 3, 7, 5, 4, "100  KBPS"},
    {11, 3, 7, 5, 4, "83.3 KBPS"}, {19, 3, 7, 5, 4, "50   KBPS"}, {24, 3, 7, 5, 4, "40   KBPS"},
    {29, 3, 7, 5, 4, "33.3 KBPS"}, {49, 3, 7, 5, 4, "20   KBPS"}, {1, 3, 7, 5, 4, "User-defined"},
};

void ApplyBitTimingRow(CanRegisterImage& image, int index) {
  if (index < 0 || index >= kCanBitTimingRows) return;
  const CanBitTimingEntry& row = CanBitTimingTable[index];
  // SJW is shifted into bits 7-6 without a mask. The table's SJW 3 gives 0xC0, so the 125 kbit/s
  // row (BRP 7) yields 0xC7.
  image.bitTiming1 = static_cast<uint8_t>(row.sjw << 6 | (row.brp & 0x3F));
  image.bitTiming2 = static_cast<uint8_t>(0xC0 | (row.seg1ph & 7) << 3 | (row.prseg & 7));
  image.bitTiming3 = static_cast<uint8_t>((image.bitTiming3 & 0xF8) | (row.seg2ph & 7));
}

// Each field codes one quantum less than it counts. A table row gives 1 + 5 + 8 + 6 = 20 quanta,
// so BRP 7 gives 20000000 / (8 * 20) = 125000.
uint32_t CanBitRate(const CanRegisterImage& image) {
  const uint32_t quanta = 1u + (image.Prseg() + 1u) + (image.Seg1ph() + 1u) + (image.Seg2ph() + 1u);
  // One quantum is (BRP + 1) periods of the 20 MHz clock.
  return 20000000u / ((image.Brp() + 1u) * quanta);
}

void SetFrameExtended(CanFrameImage& frame, bool extended) {
  // Bit 0 of word 0 is the extended flag, and SetFrameSid keeps it.
  frame.word0 = static_cast<uint16_t>((frame.word0 & ~1u) | (extended ? 1u : 0u));
}

void SetFrameSid(CanFrameImage& frame, uint16_t sid) {
  // The SID goes to bits 12-2. Bits 1-0 (the extended and remote flags) are kept and bits 15-13
  // are cleared.
  frame.word0 = static_cast<uint16_t>((frame.word0 & 0x3u) | (sid & 0x7FF) << 2);
}

void SetFrameEid(CanFrameImage& frame, uint32_t eid) {
  // EID 17..6 goes to word 1 bits 11-0 and EID 5..0 to word 2 bits 15-10. Word 1's top nibble and
  // word 2's low ten bits (DLC and remote) are kept.
  frame.word1 = static_cast<uint16_t>((frame.word1 & 0xF000) | ((eid >> 6) & 0xFFF));
  frame.word2 = static_cast<uint16_t>((frame.word2 & 0x03FF) | (eid & 0x3F) << 10);
}

void SetFrameDlc(CanFrameImage& frame, uint8_t dlc) {
  frame.word2 = static_cast<uint16_t>((frame.word2 & ~0xFu) | (dlc & 0xF));
}

void SetFrameRemote(CanFrameImage& frame, bool remote) {
  frame.word0 = static_cast<uint16_t>((frame.word0 & ~2u) | (remote ? 2u : 0u));
  frame.word2 = static_cast<uint16_t>((frame.word2 & ~0x200u) | (remote ? 0x200u : 0u));
}

void SetFrameIdentifier(CanFrameImage& frame, uint32_t value, bool extended) {
  if (extended) {
    SetFrameSid(frame, static_cast<uint16_t>((value >> 18) & 0x7FF));
    // Example: 0x18DB33F1 stores SID 0x636 and EID 0x333F1.
    SetFrameEid(frame, value & 0x3FFFF);
  } else {
    // The standard case leaves the stored EID and the extended flag as they were.
    SetFrameSid(frame, static_cast<uint16_t>(value & 0x7FF));
  }
}

std::string FrameIdentifierText(const CanFrameImage& frame, bool extended) {
  return extended ? Hex8(static_cast<uint32_t>(frame.Sid()) << 18 | frame.Eid()) : Hex3(frame.Sid());
}

namespace {
// "%.NX" pads to at least N hex digits. The 16-byte buffer holds the eight digits of any 32-bit
// value plus the terminator.
std::string Format(const char* format, uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
  return text;
}
}  // namespace

std::string Hex2(uint32_t value) { return Format("%.2X", value); }
std::string Hex3(uint32_t value) { return Format("%.3X", value); }
std::string Hex8(uint32_t value) { return Format("%.8X", value); }

}  // namespace vq
