/*
 * Builds the ordered list of register writes and block transfers that loads a CanRegisterImage
 * into the board, with a console's timer registers and blocks spliced in at two fixed points. The
 * plan is only data, and its steps run in vector order, so the order of the push_back calls below
 * is the order on the wire. CanWordBytes and CanFrameBytes turn image words and frames into block
 * payloads.
 */
#include "consoles/can/can_download.h"

namespace vq {

// Least significant byte first: 0x12345678 gives {0x78, 0x56, 0x34, 0x12}.
std::vector<uint8_t> CanWordBytes(uint32_t word) {
  return {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word >> 16),
          static_cast<uint8_t>(word >> 24)};
}

std::vector<uint8_t> CanFrameBytes(const CanFrameImage& frame) {
  const std::array<uint8_t, 16> bytes = frame.Bytes();
  return {bytes.begin(), bytes.end()};
}

DownloadPlan CanDownloadPlan(const CanRegisterImage& image, const CanDownloadExtras& extras) {
  using namespace can_regs;
  DownloadPlan plan;
  // These four writes are fixed and ignore the image, so every CAN console sends them first.
  plan.push_back(DownloadStep::Register(0x17, 0xFC));
  plan.push_back(DownloadStep::Register(0x3B, 0x00));
  plan.push_back(DownloadStep::Register(0x05, 0x00));
  plan.push_back(DownloadStep::Register(0x01, 0x95));

  plan.push_back(DownloadStep::Register(kTransceiver, image.transceiver));
  plan.push_back(DownloadStep::Register(kBusSelect, image.busSelect));
  plan.push_back(DownloadStep::Register(kBitTiming1, image.bitTiming1));
  plan.push_back(DownloadStep::Register(kBitTiming2, image.bitTiming2));
  plan.push_back(DownloadStep::Register(kBitTiming3, image.bitTiming3));
  plan.push_back(DownloadStep::Register(kFilterEnables0, image.filterEnables0));
  plan.push_back(DownloadStep::Register(kFilterEnables1, image.filterEnables1));
  // The four MSKSEL registers are consecutive, so mskSel[i] goes to register kMskSel0 + i.
  for (int i = 0; i < 4; ++i) {
    plan.push_back(DownloadStep::Register(static_cast<uint8_t>(kMskSel0 + i), image.mskSel[i]));
  }
  plan.push_back(DownloadStep::Register(kReg40, image.reg40));
  plan.push_back(DownloadStep::Register(kCprocon, image.cprocon));

  // The console's timer registers come after CPROCON and before any block. Empty extras add
  // nothing here.
  plan.insert(plan.end(), extras.timerRegisters.begin(), extras.timerRegisters.end());

  // Block numbers are consecutive from kMaskBlock0 and kFilterBlock0, one 4-byte word each.
  for (int i = 0; i < kCanMaskCount; ++i) {
    plan.push_back(DownloadStep::Block(static_cast<uint8_t>(kMaskBlock0 + i), CanWordBytes(image.masks[i])));
  }
  for (int i = 0; i < kCanFilterCount; ++i) {
    plan.push_back(DownloadStep::Block(static_cast<uint8_t>(kFilterBlock0 + i), CanWordBytes(image.filters[i])));
  }
  plan.push_back(DownloadStep::Block(kFxbpBlock0, CanWordBytes(image.fxbp[0])));
  plan.push_back(DownloadStep::Block(kFxbpBlock0 + 1, CanWordBytes(image.fxbp[1])));

  plan.insert(plan.end(), extras.blocks.begin(), extras.blocks.end());
  return plan;
}

}  // namespace vq
