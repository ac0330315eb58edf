// The UART engine's register image, kept by every console of the K-line family (ISO 14230,
// KW1281, ISO 9141 user mode, J1708, SCI, LIN, UART test) and by the simulator's K-line set-up.
// Each console holds its own copy, edits it through its controls and downloads it on Start.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vq {

// Frame modes (UFRMCOM bits 2-0).
enum KLineFrameMode : uint8_t {
  kFmodUart = 0,
  kFmodIso14230 = 1,
  kFmodLin = 2,
  kFmodUserFrame = 3,
  kFmodSci4 = 4,
  kFmodSci5 = 5,
};

// CONB (byte 0 of the slow-initialisation block).
constexpr uint8_t kConbRlenMask = 0x07;
constexpr uint8_t kConbEnl = 0x08;       // drive the L line on pin 2 together with K on pin 1
constexpr uint8_t kConbNkw2 = 0x10;
constexpr uint8_t kConbEnkw2 = 0x20;
constexpr uint8_t kConbNaddr = 0x40;
constexpr uint8_t kConbAutoBaud = 0x80;  // baud rate detected on the 5-baud sync byte

// UFRMV bit 3: a checksum byte ends each frame. UFLENCON bit 3: the checksum is the two's
// complement of the byte sum.
constexpr uint8_t kUfrmvEncs = 0x08;
constexpr uint8_t kUflenconCsm = 0x08;

// Register 0x37 while the J1708 console's third pin pair is chosen.
constexpr uint8_t kReg37J1708Bus = 0x40;

// Plain bytes in the order of the chip's registers; "block" fields are sent as they lie here.
struct KLineRegisterImage {
  uint8_t utxp1t = 0;            // R 0x42, ms: transmit inter-byte time
  uint8_t ufreet = 0;            // R 0x44, ms: bus free time before a frame
  uint8_t urxp1max = 0;          // R 0x45, ms: longest receive inter-byte time
  uint8_t utxvt0 = 0;            // R 0x46, ms
  uint8_t urxvt1 = 0;            // R 0x48, ms
  uint8_t ufrmcom = 0;           // 0x80 | FMOD: the mode byte of the start command, never a register
  uint8_t pinsel = 0;            // R 0x2D: bits 1-0 TX pin, bits 3-2 RX pin; upper nibble kept
  uint8_t ufrmv = 0;             // R 0x2E
  uint8_t uflencon = 0;          // R 0x2F
  uint8_t ufland = 0;            // R 0x30
  uint8_t fastInitLowTime = 0;   // R 0x32, ms
  uint8_t fastInitHighTime = 0;  // R 0x33, ms
  uint8_t slowInitAddress = 0;   // R 0x34: address byte sent at 5 baud
  uint8_t bitadj = 0;            // R 0x39
  // Block 0x2B: CONB, W1MAX (x20 ms), 0x05, W2MAX, 0x05, 0x64, 0x00, W4SEND, W4MAX, USERKW.
  std::array<uint8_t, 10> slowInitBlock{};
  std::array<uint8_t, 16> block2C{};  // ISO 14230 console only
  std::array<uint8_t, 16> block2D{};  // ISO 14230 console only
  std::array<uint8_t, 12> block2E{};  // the simulator's K-line set-up only
  uint16_t brg = 0;                   // block 0x2A, low byte first: baud = 2,500,000 / (BRG + 1)
  uint8_t frameFormat = 0;            // R 0x35: bits 2-1 data/parity, bit 0 stop bits
  uint8_t reg36 = 0;                  // R 0x36
  uint8_t reg37 = 0;                  // R 0x37

  // Named bytes of the slow-initialisation block.
  uint8_t& conb() { return slowInitBlock[0]; }
  uint8_t conb() const { return slowInitBlock[0]; }
  uint8_t& w1max() { return slowInitBlock[1]; }
  uint8_t& w2max() { return slowInitBlock[3]; }
  uint8_t& w4send() { return slowInitBlock[7]; }
  uint8_t& w4max() { return slowInitBlock[8]; }
  uint8_t& userKw() { return slowInitBlock[9]; }

  uint8_t FrameMode() const { return ufrmcom & 0x07; }
  uint8_t PinselLow() const { return pinsel & 0x0F; }
  void SetPinselLow(uint8_t low) { pinsel = static_cast<uint8_t>((pinsel & 0xF0) | (low & 0x0F)); }
  uint8_t DataParity() const { return (frameFormat >> 1) & 0x03; }
  uint8_t StopBits() const { return frameFormat & 0x01; }
};

// The start values in which the consoles' images differ (each console's are in its profile).
struct KLineImageStart {
  uint8_t utxp1t;
  uint8_t ufreet;
  uint8_t urxp1max;
  uint8_t fmod;  // UFRMCOM = 0x80 | fmod
  uint8_t ufrmv;
  uint8_t uflencon;
  uint8_t slowInitAddress;
  uint8_t conb;
  uint16_t brg;
};
// An image with these start values; the rest as every console starts: UTXVT0 20 ms, URXVT1 2 ms,
// PINSEL 0, UFLAND 0xFF, fast initialisation 25 ms low and 25 ms high, BITADJ 0, the slow-init
// block {CONB, W1MAX 50 (x20 ms), 0x05, W2MAX 100, 0x05, 0x64, 0x00, W4SEND 50, W4MAX 30, 0x00},
// frame format and registers 0x36/0x37 0, blocks 0x2C to 0x2E empty.
KLineRegisterImage KLineStartImage(const KLineImageStart& start);

// ---- Baud table -------------------------------------------------------------------------------
struct BaudRateEntry {
  uint16_t brg;
  char label[16];
};

constexpr size_t kBaudRateCount = 12;
constexpr int kUserDefinedBaudIndex = 11;
extern const BaudRateEntry g_BaudRateTable[kBaudRateCount];

// The rate the consoles show for a divisor: the integer 2,500,000 / (BRG + 1).
uint32_t ShownBaudRate(uint16_t brg);

}  // namespace vq
