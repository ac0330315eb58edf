// The chip's J1850 engine settings as the host keeps them: the register image with its header
// filter (HDFILTER), its in-frame-response controls (YZZCON per header pattern, IDIFRCON per
// one-byte header or header ID), the ID buffer and the two IFR type 3 buffers; the two ready-made
// settings and the download plan. Plain bytes in the order and width of the chip's registers and
// tables, with no console state inside, so the J1850 console and the ECU simulator's J1850 set-up
// can both hold one and download it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "consoles/serial/kline_download.h"

namespace vq {

// ---- Register and table numbers ----------------------------------------------------------
constexpr uint8_t kJ1850RegJcon0 = 8;
constexpr uint8_t kJ1850RegMode = 9;
constexpr uint8_t kJ1850RegIfr3B0Length = 6;
constexpr uint8_t kJ1850RegIfr3B1Length = 7;
constexpr uint8_t kJ1850BlockYzzcon = 0;
constexpr uint8_t kJ1850BlockIdbuff = 3;
constexpr uint8_t kJ1850BlockIfr3B0 = 4;
constexpr uint8_t kJ1850BlockIfr3B1 = 5;
constexpr uint8_t kJ1850TableIdifrcon = 1;  // 'W' target
constexpr uint8_t kJ1850TableHdfilter = 2;  // 'W' target

// JCON0 bits.
constexpr uint8_t kJcon0OneByteHeader = 0x01;
constexpr uint8_t kJcon0Ifr3IncludesCrc = 0x02;
// Mode register: bit 7 PWM (clear: VPW); the low bits are always 0x7E.
constexpr uint8_t kJ1850ModePwm = 0x80;
constexpr uint8_t kJ1850ModeLowBits = 0x7E;

// HDFILTER bits: which kinds of header byte a value is accepted as.
constexpr uint8_t kHdFilterHeaderId = 0x01;
constexpr uint8_t kHdFilterPhysical = 0x02;
constexpr uint8_t kHdFilterFunctional = 0x04;

constexpr size_t kJ1850IdbuffSize = 8;
constexpr size_t kJ1850Ifr3Size = 10;

// An in-frame-response control byte (YZZCON and IDIFRCON entries): bits 2-0 IDSEL (which ID
// buffer byte an IFR of type 1 or 2 sends), bit 3 IFR3SEL (which IFR3 buffer type 3 sends),
// bits 5-4 IFRT (0 none, else the IFR type), bit 6 NB (normalisation bit); bit 7 is kept as found.
struct IfrControl {
  uint8_t ifrt = 0;
  uint8_t idsel = 0;
  uint8_t ifr3sel = 0;
  uint8_t nb = 0;

  static IfrControl Decode(uint8_t byte) {
    return IfrControl{static_cast<uint8_t>((byte >> 4) & 0x3), static_cast<uint8_t>(byte & 0x7),
                      static_cast<uint8_t>((byte >> 3) & 0x1), static_cast<uint8_t>((byte >> 6) & 0x1)};
  }
  // The byte with these fields over `previous`, whose bit 7 is kept.
  uint8_t Encode(uint8_t previous = 0) const {
    return static_cast<uint8_t>((previous & 0x80) | (nb & 1) << 6 | (ifrt & 3) << 4 | (ifr3sel & 1) << 3 |
                                (idsel & 7));
  }
};

struct J1850RegisterImage {
  uint8_t jcon0 = 0;                          // R 8
  uint8_t mode = 0;                           // R 9
  uint8_t ifr3B0Length = 0;                   // R 6: counts the CRC when JCON0 bit 1 is set
  uint8_t ifr3B1Length = 0;                   // R 7
  std::array<uint8_t, 8> yzzcon{};            // T 0: entry k serves headers whose bits 2-0 are k
  std::array<uint8_t, 256> idifrcon{};        // W 1: per one-byte header or header ID
  std::array<uint8_t, 256> hdfilter{};        // W 2: per byte value, kHdFilter* bits
  std::array<uint8_t, kJ1850IdbuffSize> idbuff{};  // T 3
  std::array<uint8_t, kJ1850Ifr3Size> ifr3B0{};    // T 4
  std::array<uint8_t, kJ1850Ifr3Size> ifr3B1{};    // T 5

  bool Pwm() const { return (mode & kJ1850ModePwm) != 0; }
  bool OneByteHeaders() const { return (jcon0 & kJcon0OneByteHeader) != 0; }
  bool Ifr3IncludesCrc() const { return (jcon0 & kJcon0Ifr3IncludesCrc) != 0; }
  // IFR3 buffer 0 or 1 and its length register.
  std::array<uint8_t, kJ1850Ifr3Size>& Ifr3(int buffer) { return buffer == 0 ? ifr3B0 : ifr3B1; }
  const std::array<uint8_t, kJ1850Ifr3Size>& Ifr3(int buffer) const { return buffer == 0 ? ifr3B0 : ifr3B1; }
  uint8_t& Ifr3Length(int buffer) { return buffer == 0 ? ifr3B0Length : ifr3B1Length; }
  uint8_t Ifr3Length(int buffer) const { return buffer == 0 ? ifr3B0Length : ifr3B1Length; }
  // Data bytes of an IFR3 buffer: its length without the CRC place, within the buffer.
  size_t Ifr3DataCount(int buffer) const;
  // The IFR control of an entry present in IDIFRCON (IFRT not 0).
  bool IdIfrPresent(uint8_t id) const { return IfrControl::Decode(idifrcon[id]).ifrt != 0; }
};

// The two ready-made settings: "Set receive all(No IFR)" and "SAE OBD2 Default".
enum J1850Setting : int {
  kJ1850ReceiveAll = 0,
  kJ1850Obd2Default = 1,
};

// Loads a setting for a bus mode (PWM or VPW) over `image`; the IFR3 buffers keep their bytes.
void LoadJ1850Setting(J1850RegisterImage& image, int setting, bool pwm);
J1850RegisterImage J1850SettingImage(int setting, bool pwm);

// The download, each write only after the previous one went through: the fixed prefix (0x17,
// 0x3B, 0x05, 0x01), JCON0 and the mode register, the blocks YZZCON, IDBUFF, IFR3_B0, IFR3_B1,
// the tables IDIFRCON and HDFILTER, then the two IFR3 lengths. Every register packet states its
// byte 3 (0), so nothing a table write left in the packet buffer reaches the chip.
DownloadPlan J1850DownloadPlan(const J1850RegisterImage& image);

}  // namespace vq
