/*
 * Puts together the ISO 9141 user-mode console's profile from three parts: a function that returns
 * the register image's start values, a function that turns an image and a register 0x3C value into
 * a download plan, and the register panel's texts, edit boxes and timing rules. UserModeProfile
 * keeps them in one function-local static. The panel configuration is therefore built on the first
 * call, and every later call returns that same object.
 */
#include "consoles/serial/user_mode_profile.h"

namespace vq {

using namespace kline_ids;

namespace {

KLineRegisterImage DefaultImage() {
  // User-frame mode; CHKSUM on; CONB 0xFB: RLEN 3, ENL, NKW2, ENKW2, NADDR, automatic baud rate.
  return KLineStartImage({5, 55, 10, kFmodUserFrame, kUfrmvEncs, 0x00, 0x33, 0xFB, 239});
}

// Every step of the model download but the ISO 14230 blocks.
DownloadPlan Plan(const KLineRegisterImage& image, uint8_t reg3C) {
  return BuildDownloadPlan(image, reg3C,
                           {PlanPart::kFixedPrefix, PlanPart::kFrameTimes, PlanPart::kBitAdjust,
                            PlanPart::kRegister3C, PlanPart::kBusAndFrameCheck, PlanPart::kInitRegisters,
                            PlanPart::kCopyInitValues, PlanPart::kFrameFormat, PlanPart::kBaudDivisor,
                            PlanPart::kSlowInitBlock});
}

KLinePanelConfig PanelConfig() {
  KLinePanelConfig c;
  c.brgMaxMessage = "BRG Maximum : 65535";
  // The slow-init rules come first. The frame-time rules and the four single-field rules are then
  // appended after them, in the order shown.
  c.timingRules = panel_parts::SlowInitRules("Minimum: 1x20ms!", "Maximum: 255x20ms!", kMinimum1msText,
                                             kMaximum255msText);
  for (const TimingRule& rule : panel_parts::FrameTimeRules(false)) c.timingRules.push_back(rule);
  // The ids 1028 and 1029 here, and 1019 and 1020 below, are the ids that the frame-time and
  // fast-init edit boxes use further down.
  c.timingRules.push_back({1028, TimingField::kUtxVT0, TimingRule1To255(kMinimum1msText, kMaximum255msText)});
  c.timingRules.push_back({1029, TimingField::kUrxVT1, TimingRule0To255(kMaximum255msText)});
  c.timingRules.push_back({1019, TimingField::kFastInitLow, TimingRule1To255(kMinimum1msText, kMaximum255msText)});
  c.timingRules.push_back({1020, TimingField::kFastInitHigh, TimingRule1To255(kMinimum1msText, kMaximum255msText)});
  // K1 and K2 drop the L line; "K / L" drives it with K on pin 1.
  c.busRadios = {
      {kBusK1, "K1 (TX1 RX1)  ", true, 0x0, false, std::nullopt},
      {kBusK2, "K2(TX2 RX2)", true, 0x5, false, std::nullopt},
      {kBusKL, "K / L (TX1 RX1 +TX2_L)", true, 0x0, true, std::nullopt},
  };
  c.enlBoxId = 1023;
  c.enlBoxText = "Use L line (ENL)";
  c.baudTitle = "Bits and Baud Rate Config (BRGH=0)";
  c.calculatedLabel = "Calculated Baud Rate :";
  c.stopLabel = "Stop:";
  c.frameTimeTitle = "Frame Time";
  c.frameTimeEdits.push_back({1028, "UTXVT0:", "ms", 3});
  c.frameTimeEdits.push_back({1029, "URXVT1:", "ms", 3});
  c.fastInitTitle = "Fast Initialization Setup";
  c.fastInitEdits = {{1019, "Low Level Time:", "ms", 3}, {1020, "High Level Time", "ms", 3}};
  c.slowInitTitle = "Slow Initialization Set-- U5BAUDCON";
  c.autoBaudText = "Auto Baudrate";
  c.triggerAddrLabel = "Trigger Addr(0x):";
  c.slowInitEdits = {
      {kW1Max, "W1MAX:", "(x20) ms", 3},
      {kW2Max, "WnMAX:", "ms", 3},
      {kW4Max, "W4MAX:", "ms", 3},
      {kW4Send, "W4SEND:", "ms", 3},
  };
  c.conbText = "";  // CONB's fields are combo boxes of the console here
  c.bitAdjLabel = "BITADJ: 0x";
  return c;
}

}  // namespace

const KLineConsoleProfile& UserModeProfile() {
  // The image and the plan are stored as function pointers and called later. Only PanelConfig runs
  // here, once.
  static const KLineConsoleProfile profile{&DefaultImage, &Plan, PanelConfig()};
  return profile;
}

}  // namespace vq
