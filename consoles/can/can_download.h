// The register download of the CAN consoles as a plan (device/download_plan.h), run by the one
// executor RunDownload. The common part is the same for every CAN console; each console gives its
// timer registers and its blocks (transport settings, automatic frames) as data:
//   1  R 0x17 0xFC, R 0x3B 0x00, R 0x05 0x00, R 0x01 0x95
//   2  R 0x12, 0x13, 0x1A-0x1C, 0x1D, 0x1E, 0x1F-0x22, 0x28, 0x29 from the image
//   3  the console's timer registers
//   4  T 0x09-0x0B masks, T 0x0C-0x13 filters F0-F7, T 0x1C, 0x1D buffer pointers
//   5  the console's blocks
// No engine reset comes first, and the start packet [0xB1, mode & 7, 0x01, 0x00] follows.
#pragma once

#include <cstdint>
#include <vector>

#include "consoles/can/can_registers.h"
#include "device/download_plan.h"

namespace vq {

// What one CAN console adds to the common download.
struct CanDownloadExtras {
  std::vector<DownloadStep> timerRegisters;  // step 3
  std::vector<DownloadStep> blocks;          // step 5
};

DownloadPlan CanDownloadPlan(const CanRegisterImage& image, const CanDownloadExtras& extras);

// A 32-bit word as the 4 bytes of its block, least significant first.
std::vector<uint8_t> CanWordBytes(uint32_t word);
// A frame image as the 16 bytes of a transmit-buffer block.
std::vector<uint8_t> CanFrameBytes(const CanFrameImage& frame);

// The start packet's mode byte.
inline uint8_t CanStartMode(const CanRegisterImage& image) { return image.mode & 7; }

}  // namespace vq
