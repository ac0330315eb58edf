/*
 * Builds the one KW1281 profile: the start register image, the download plan over a fixed list of
 * plan parts, and the panel configuration with its timing rules, bus radios and texts.
 * `Kw1281Profile` keeps all three in a function-local static, built on its first call and returned
 * by reference on every later call.
 */
#include "consoles/serial/kw1281_profile.h"

namespace vq {

using namespace kline_ids;

namespace {

KLineRegisterImage DefaultImage() {
  // CONB 0xB3: RLEN 3, NKW2, ENKW2, automatic baud rate; no ENL, no NADDR.
  return KLineStartImage({5, 55, 20, kFmodUserFrame, 0xE1, 0x80, 0x15, 0xB3, 239});
}

DownloadPlan Plan(const KLineRegisterImage& image, uint8_t reg3C) {
  // `reg3C` is passed through to `BuildDownloadPlan` unchanged. The part list decides which
  // register groups this console's download contains.
  return BuildDownloadPlan(image, reg3C,
                           {PlanPart::kFixedPrefix, PlanPart::kRegister3C, PlanPart::kFrameTimes,
                            PlanPart::kBitAdjust, PlanPart::kBusAndFrameCheck, PlanPart::kInitRegisters,
                            PlanPart::kCopyInitValues, PlanPart::kFrameFormat, PlanPart::kBaudDivisor,
                            PlanPart::kSlowInitBlock});
}

KLinePanelConfig PanelConfig() {
  KLinePanelConfig c;
  c.brgMaxMessage = "BRG Maximum: 65535";
  c.timingRules = panel_parts::SlowInitRules("Minimum: 1x20ms!", "Maximum: 255x20ms!", kMinimum1msText,
                                             kMaximum255msText);
  // The frame-time rules are appended after the slow-init rules, then two more rules are added.
  // Their ids 1020 and 1023 match the two `frameTimeEdits` below, which ties each rule to its
  // edit.
  for (const TimingRule& rule : panel_parts::FrameTimeRules(false)) c.timingRules.push_back(rule);
  c.timingRules.push_back({1020, TimingField::kUtxVT0, TimingRule1To255(kMinimum1msText, kMaximum255msText)});
  c.timingRules.push_back({1023, TimingField::kUrxVT1, TimingRule0To255(kMaximum255msText)});
  // K1 and K2 drop the L line; "K / L" drives it with K on pin 1.
  c.busRadios = {
      {kBusK1, "K1 (TX1 RX1)  ", true, 0x0, false, std::nullopt},
      {kBusK2, "K2(TX2 RX2)", true, 0x5, false, std::nullopt},
      {kBusKL, "K / L (TX1 RX1 +TX2_L)", true, 0x0, true, std::nullopt},
      {kBusThird, "RS485 (TX3 RX3)", false, 0xA, std::nullopt, std::nullopt},
      {kBusSci, "SCI (TX1 RX2)", false, 0x4, std::nullopt, std::nullopt},
  };
  c.enlBoxId = 1019;
  c.enlBoxText = "Use L line (ENL)";
  c.baudTitle = "Bits and Baud Rate Config (BRGH=0)";
  c.calculatedLabel = "Calculated Baud Rate :";
  c.stopLabel = "Stop:";
  c.frameTimeTitle = "Frame Time";
  c.frameTimeEdits.push_back({1020, "UTXVT0:", "ms", 3});
  c.frameTimeEdits.push_back({1023, "URXVT1:", "ms", 3});
  c.slowInitTitle = "Slow Initialization Set-- U5BAUDCON";
  c.autoBaudText = "Auto Baudrate";
  c.triggerAddrLabel = "Trigger Addr";
  c.conbText = "RLEN = 3\nNKW2 = 1\nENKW2 = 1\nNADDR = 0";
  c.bitAdjLabel = "BITADJ: 0x";
  return c;
}

}  // namespace

const KLineConsoleProfile& Kw1281Profile() {
  // The image and plan functions are stored as pointers and called on use, while `PanelConfig`
  // runs once, when the static is first initialised.
  static const KLineConsoleProfile profile{&DefaultImage, &Plan, PanelConfig()};
  return profile;
}

}  // namespace vq
