// What the LIN console keeps for the chip: the UART engine's register image in LIN mode, the ID
// table, the four automatic response buffers LACKB0-3 and the register-0x3C byte; its download
// plan; and the packet with which a SET button writes one LACKB buffer while the worker runs.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "consoles/serial/kline_download.h"
#include "consoles/serial/kline_registers.h"
#include "consoles/serial/lin_id_table.h"

namespace vq {

constexpr size_t kLinLackbCount = 4;
constexpr size_t kLinLackbSize = 8;
constexpr uint8_t kLinLackbBlock0 = 0x30;  // LACKBn is block 0x30 + n
// UFRMCOM bit 5: the slave detects the master's baud rate from the sync field.
constexpr uint8_t kLinAutoBaud = 0x20;

using LinLackb = std::array<uint8_t, kLinLackbSize>;

struct LinRegisterImage {
  // Of the UART engine's image the console shows and downloads UTXP1T, UFREET, URXP1MAX (the
  // LIN receive time URXP1T), UFRMCOM (start packet), PINSEL, BRG, the frame format and registers
  // 0x36 and 0x37; its other fields are never written.
  KLineRegisterImage kline;
  LinIdTable idTable{};
  std::array<LinLackb, kLinLackbCount> lackb{};
  uint8_t reg3C = 0;
};

// The console's defaults: UTXP1T 8, UFREET 0, URXP1T 10, UFRMCOM 0x82, PINSEL 0, BRG 239, frame
// format 0, the default ID table, LACKB0-3 = 10..17, 20..27, A0..A7, B0..B7.
LinRegisterImage LinDefaultImage();

// R 0x17, 0x3B, 0x05, 0x01 (fixed prefix), R 0x42, 0x44, 0x45, R 0x3C, R 0x2D, R 0x36, 0x37, 0x35,
// T 0x2A (BRG), W 0x2F (the 64-byte ID table), T 0x30 to 0x33 (LACKB0-3, 8 bytes each).
DownloadPlan LinDownloadPlan(const LinRegisterImage& image);

// ['T' 0x54, 0x30 + n, 0x08, 0x00, the 8 bytes of LACKBn]: what a SET button hands the worker.
std::vector<uint8_t> LinLackbWritePacket(size_t n, const LinLackb& bytes);

}  // namespace vq
