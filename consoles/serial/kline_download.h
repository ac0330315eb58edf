// The register download of the K-line family's consoles. A download is a plan: the list of
// register writes ('R'), block writes ('T') and the one step that hands the initialisation
// values to the K-line worker, built from a console's image. One executor runs any plan and stops
// at the first failed write, so a later step (the hand-over included) only happens when every
// write before it went through.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "consoles/serial/kline_registers.h"

namespace vq {

struct DownloadStep {
  enum class Kind {
    kRegister,        // WriteRegister(target, bytes[0])
    kBlock,           // WriteRegisterBlock(target, bytes)
    kCopyInitValues,  // bytes = {fast-init low, fast-init high, slow-init address} into the
                      // worker's g_FastInitLowTime, g_FastInitHighTime, g_SlowInitAddress
    kData,            // WriteFrameData(target, bytes): a table ('W', 16-bit count)
  };
  Kind kind = Kind::kRegister;
  uint8_t target = 0;
  std::vector<uint8_t> bytes;

  static DownloadStep Register(uint8_t reg, uint8_t value) { return {Kind::kRegister, reg, {value}}; }
  static DownloadStep Block(uint8_t block, std::vector<uint8_t> data) {
    return {Kind::kBlock, block, std::move(data)};
  }
  static DownloadStep Data(uint8_t target, std::vector<uint8_t> data) {
    return {Kind::kData, target, std::move(data)};
  }
  static DownloadStep CopyInitValues(const KLineRegisterImage& image) {
    return {Kind::kCopyInitValues, 0,
            {image.fastInitLowTime, image.fastInitHighTime, image.slowInitAddress}};
  }
};
using DownloadPlan = std::vector<DownloadStep>;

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

// Runs a plan on the connected board: 1 when every write succeeded, 0 at the first failed write,
// after which nothing further is sent or copied.
int RunDownload(const DownloadPlan& plan);

}  // namespace vq
