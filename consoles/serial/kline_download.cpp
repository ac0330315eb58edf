/*
 * Builds K-line register download plans from a console's register image: each step group appends
 * register writes or block writes in a fixed order. BuildDownloadPlan concatenates the groups a
 * console names, in the order named. One step is not a chip write but a hand-over step carrying
 * CopyInitValuesToWorker and the three initialisation values, which that function stores in the
 * K-line worker's globals. The same image fields feed both the chip's init registers 0x32 to 0x34
 * and that hand-over.
 */
#include "consoles/serial/kline_download.h"

#include "consoles/serial/kline_worker.h"

namespace vq {

namespace {

void CopyInitValuesToWorker(const std::vector<uint8_t>& bytes) {
  // Only a three-byte payload is stored; any other size leaves the worker's values as they were,
  // so the three are never partly updated.
  if (bytes.size() != 3) return;
  g_FastInitLowTime.store(bytes[0]);
  g_FastInitHighTime.store(bytes[1]);
  g_SlowInitAddress.store(bytes[2]);
}

}  // namespace

DownloadStep CopyInitValuesStep(const KLineRegisterImage& image) {
  // The byte order here must match the indexes CopyInitValuesToWorker reads: low time, high time,
  // slow-init address.
  return DownloadStep::HandOver(&CopyInitValuesToWorker,
                                {image.fastInitLowTime, image.fastInitHighTime, image.slowInitAddress});
}

namespace download_steps {

void FixedPrefix(DownloadPlan& plan) {
  plan.push_back(DownloadStep::Register(0x17, 0x00));
  plan.push_back(DownloadStep::Register(0x3B, 0xFF));
  plan.push_back(DownloadStep::Register(0x05, 0x00));
  plan.push_back(DownloadStep::Register(0x01, 0x95));
}

void FrameTimes(DownloadPlan& plan, const KLineRegisterImage& image) {
  // Registers go out in this order: 0x42, 0x44 and 0x45 are the transmit times that kTransmitTimes
  // also writes, then 0x46 and 0x48.
  plan.push_back(DownloadStep::Register(0x42, image.utxp1t));
  plan.push_back(DownloadStep::Register(0x44, image.ufreet));
  plan.push_back(DownloadStep::Register(0x45, image.urxp1max));
  plan.push_back(DownloadStep::Register(0x46, image.utxvt0));
  plan.push_back(DownloadStep::Register(0x48, image.urxvt1));
}

void BitAdjust(DownloadPlan& plan, const KLineRegisterImage& image) {
  plan.push_back(DownloadStep::Register(0x39, image.bitadj));
}

void Register3C(DownloadPlan& plan, uint8_t value) { plan.push_back(DownloadStep::Register(0x3C, value)); }

void BusAndFrameCheck(DownloadPlan& plan, const KLineRegisterImage& image, bool withUfland) {
  plan.push_back(DownloadStep::Register(0x2D, image.pinsel));
  plan.push_back(DownloadStep::Register(0x2E, image.ufrmv));
  plan.push_back(DownloadStep::Register(0x2F, image.uflencon));
  // Register 0x30 is written only when withUfland is true; kBusAndFrameCheckNoUfland passes false.
  if (withUfland) plan.push_back(DownloadStep::Register(0x30, image.ufland));
}

void InitRegisters(DownloadPlan& plan, const KLineRegisterImage& image) {
  plan.push_back(DownloadStep::Register(0x32, image.fastInitLowTime));
  plan.push_back(DownloadStep::Register(0x33, image.fastInitHighTime));
  plan.push_back(DownloadStep::Register(0x34, image.slowInitAddress));
}

void CopyInitValues(DownloadPlan& plan, const KLineRegisterImage& image) {
  plan.push_back(CopyInitValuesStep(image));
}

void FrameFormat(DownloadPlan& plan, const KLineRegisterImage& image) {
  plan.push_back(DownloadStep::Register(0x36, image.reg36));
  plan.push_back(DownloadStep::Register(0x37, image.reg37));
  plan.push_back(DownloadStep::Register(0x35, image.frameFormat));
}

void BaudDivisor(DownloadPlan& plan, const KLineRegisterImage& image) {
  // The 16-bit divisor goes as a two-byte block, low byte first: brg 0x01A0 sends {0xA0, 0x01}.
  plan.push_back(DownloadStep::Block(
      0x2A, {static_cast<uint8_t>(image.brg & 0xFF), static_cast<uint8_t>(image.brg >> 8)}));
}

void SlowInitBlock(DownloadPlan& plan, const KLineRegisterImage& image) {
  plan.push_back(DownloadStep::Block(0x2B, {image.slowInitBlock.begin(), image.slowInitBlock.end()}));
}

void Iso14230Blocks(DownloadPlan& plan, const KLineRegisterImage& image) {
  plan.push_back(DownloadStep::Block(0x2C, {image.block2C.begin(), image.block2C.end()}));
  plan.push_back(DownloadStep::Block(0x2D, {image.block2D.begin(), image.block2D.end()}));
}

}  // namespace download_steps

// Each part appends its steps in turn, so the plan follows the order of parts; a part listed twice
// is written twice, and an empty list gives an empty plan. reg3C is used only by kRegister3C.
DownloadPlan BuildDownloadPlan(const KLineRegisterImage& image, uint8_t reg3C,
                               std::initializer_list<PlanPart> parts) {
  using namespace download_steps;
  DownloadPlan plan;
  for (PlanPart part : parts) {
    switch (part) {
      case PlanPart::kFixedPrefix:
        FixedPrefix(plan);
        break;
      case PlanPart::kFrameTimes:
        FrameTimes(plan, image);
        break;
      case PlanPart::kTransmitTimes:
        // The first three writes of FrameTimes are repeated here rather than calling it, so 0x46
        // and 0x48 are left out.
        plan.push_back(DownloadStep::Register(0x42, image.utxp1t));
        plan.push_back(DownloadStep::Register(0x44, image.ufreet));
        plan.push_back(DownloadStep::Register(0x45, image.urxp1max));
        break;
      case PlanPart::kBitAdjust:
        BitAdjust(plan, image);
        break;
      case PlanPart::kRegister3C:
        Register3C(plan, reg3C);
        break;
      case PlanPart::kBusAndFrameCheck:
      case PlanPart::kBusAndFrameCheckNoUfland:
        BusAndFrameCheck(plan, image, part == PlanPart::kBusAndFrameCheck);
        break;
      case PlanPart::kInitRegisters:
        InitRegisters(plan, image);
        break;
      case PlanPart::kCopyInitValues:
        CopyInitValues(plan, image);
        break;
      case PlanPart::kFrameFormat:
        FrameFormat(plan, image);
        break;
      case PlanPart::kBaudDivisor:
        BaudDivisor(plan, image);
        break;
      case PlanPart::kSlowInitBlock:
        SlowInitBlock(plan, image);
        break;
      case PlanPart::kIso14230Blocks:
        Iso14230Blocks(plan, image);
        break;
    }
  }
  return plan;
}

}  // namespace vq
