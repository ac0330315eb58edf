// The register download of the K-line family's consoles: plans (device/download_plan.h) of
// register writes ('R'), block writes ('T') and the one step that hands the initialisation values
// to the K-line worker, built from a console's image and run by RunDownload.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "consoles/serial/kline_registers.h"
#include "device/download_plan.h"

namespace vq {

// The step that hands the initialisation values {fast-init low, fast-init high, slow-init address}
// to the K-line worker (g_FastInitLowTime, g_FastInitHighTime, g_SlowInitAddress).
DownloadStep CopyInitValuesStep(const KLineRegisterImage& image);

// The step groups the consoles' plans (in their profiles) are made of.
namespace download_steps {
void FixedPrefix(DownloadPlan& plan);                                   // 0x17, 0x3B, 0x05, 0x01
void FrameTimes(DownloadPlan& plan, const KLineRegisterImage& image);  // 0x42 0x44 0x45 0x46 0x48
void BitAdjust(DownloadPlan& plan, const KLineRegisterImage& image);   // 0x39
void Register3C(DownloadPlan& plan, uint8_t value);                    // 0x3C
void BusAndFrameCheck(DownloadPlan& plan, const KLineRegisterImage& image, bool withUfland);
void InitRegisters(DownloadPlan& plan, const KLineRegisterImage& image);  // 0x32 0x33 0x34
void CopyInitValues(DownloadPlan& plan, const KLineRegisterImage& image);
void FrameFormat(DownloadPlan& plan, const KLineRegisterImage& image);    // 0x36 0x37 0x35
void BaudDivisor(DownloadPlan& plan, const KLineRegisterImage& image);    // T 0x2A
void SlowInitBlock(DownloadPlan& plan, const KLineRegisterImage& image);  // T 0x2B
void Iso14230Blocks(DownloadPlan& plan, const KLineRegisterImage& image);  // T 0x2C, T 0x2D
}  // namespace download_steps

// The step groups by name, so that a console's plan is the list of its groups in order.
enum class PlanPart {
  kFixedPrefix,
  kFrameTimes,          // 0x42 0x44 0x45 0x46 0x48
  kTransmitTimes,       // 0x42 0x44 0x45 only
  kBitAdjust,
  kRegister3C,          // the console's reg3C byte
  kBusAndFrameCheck,    // 0x2D 0x2E 0x2F 0x30
  kBusAndFrameCheckNoUfland,  // 0x2D 0x2E 0x2F
  kInitRegisters,
  kCopyInitValues,
  kFrameFormat,
  kBaudDivisor,
  kSlowInitBlock,
  kIso14230Blocks,
};
DownloadPlan BuildDownloadPlan(const KLineRegisterImage& image, uint8_t reg3C,
                               std::initializer_list<PlanPart> parts);

}  // namespace vq
