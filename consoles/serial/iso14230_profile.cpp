/*
 * Builds the ISO 14230 console's profile once: a function for the register image's start values, a
 * function giving the download plan, and the panel configuration. That configuration carries the
 * texts, the timing rules, the bus choices and the fast-init edits. Iso14230Profile hands out the
 * single shared instance.
 */
#include "consoles/serial/iso14230_profile.h"

namespace vq {

using namespace kline_ids;

namespace {

KLineRegisterImage DefaultImage() {
  // CONB 0xFB: RLEN 3, ENL, NKW2, ENKW2, NADDR, automatic baud rate.
  KLineRegisterImage image = KLineStartImage({5, 55, 10, kFmodIso14230, 0x08, 0x00, 0x33, 0xFB, 239});
  // These two blocks overwrite the corresponding blocks of the image returned by KLineStartImage.
  image.block2C = {0x02, 0x19, 0x19};
  image.block2D = {0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01};
  return image;
}

DownloadPlan Plan(const KLineRegisterImage& image, uint8_t reg3C) {
  // Every part in the list is built from the same image and the same reg3C value.
  return BuildDownloadPlan(image, reg3C,
                           {PlanPart::kFixedPrefix, PlanPart::kFrameTimes, PlanPart::kBitAdjust,
                            PlanPart::kRegister3C, PlanPart::kBusAndFrameCheck, PlanPart::kInitRegisters,
                            PlanPart::kCopyInitValues, PlanPart::kFrameFormat, PlanPart::kBaudDivisor,
                            PlanPart::kSlowInitBlock, PlanPart::kIso14230Blocks});
}

KLinePanelConfig PanelConfig() {
  KLinePanelConfig c;
  c.brgMaxMessage = "BRG 最大值为65535";
  c.timingRules = panel_parts::SlowInitRules("MIN:  1x20ms!", "MAX: 255x20ms!", "MIN: 1ms!", "MAX: 255ms!");
  // The slow-init rules come first, then the frame-time rules, then the two fast-init rules for
  // edits 1019 and 1020, each of which allows 1 to 255 ms.
  for (const TimingRule& rule : panel_parts::FrameTimeRules(false)) c.timingRules.push_back(rule);
  c.timingRules.push_back({1019, TimingField::kFastInitLow, TimingRule1To255(kMinimum1msText, kMaximum255msText)});
  c.timingRules.push_back({1020, TimingField::kFastInitHigh, TimingRule1To255(kMinimum1msText, kMaximum255msText)});
  // K1 and K2 leave CONB alone here; the L line, the third pin pair and SCI are not offered.
  c.busRadios = {
      {kBusK1, "K1 (TX1 RX1)  ", true, 0x0, std::nullopt, std::nullopt},
      {kBusK2, "K2(TX2 RX2)", true, 0x5, std::nullopt, std::nullopt},
      {kBusKL, "K / L (TX1 RX1 +TX2_L)", false, 0x0, true, std::nullopt},
      {kBusThird, "RS485 (TX3 RX3)", false, 0xA, std::nullopt, std::nullopt},
      {kBusSci, "SCI (TX1 RX2)", false, 0x4, std::nullopt, std::nullopt},
  };
  c.baudTitle = "Bit and  Baud Rate Set (BRGH=0)";
  c.calculatedLabel = "Calcurated Baud Rate:";
  c.stopLabel = "STOP:";
  c.frameTimeTitle = "桢时间定义";
  c.fastInitTitle = "Fast Initialization Setup";
  // Edit ids 1019 and 1020 are the same ids used by the two fast-init timing rules above.
  c.fastInitEdits = {{1019, "Low level Time", "ms", 0}, {1020, "High Level Time", "ms", 0}};
  c.slowInitTitle = "Slow Initialization Set-- U5BAUDCON";
  c.autoBaudText = "Auto Baudrate Detection";
  c.triggerAddrLabel = "Trigger Addr(0x):";
  c.conbText = "RLEN = 3\nENL = 0\nNKW2 = 1\nENKW2 = 1\nNADDR = 1";
  c.bitAdjLabel = "BITADJ";
  return c;
}

}  // namespace

const KLineConsoleProfile& Iso14230Profile() {
  // As a function-local static, the profile is built on the first call and the same object is
  // returned afterwards, so PanelConfig runs only once.
  static const KLineConsoleProfile profile{&DefaultImage, &Plan, PanelConfig()};
  return profile;
}

}  // namespace vq
