#include "consoles/serial/lin_profile.h"

namespace vq {

using namespace kline_ids;

namespace {

KLineRegisterImage DefaultImage() {
  // UTXP1T 8 ms, UFREET 0, receive time 10 ms, LIN mode, BRG 239 (9600 once the window shows).
  return KLineStartImage({8, 0, 10, kFmodLin, 0x00, 0x00, 0x00, 0x00, 239});
}

// R 0x17, 0x3B, 0x05, 0x01, R 0x42, 0x44, 0x45, R 0x3C, R 0x2D, R 0x36, 0x37, 0x35, T 0x2A.
DownloadPlan Plan(const KLineRegisterImage& image, uint8_t reg3C) {
  DownloadPlan plan =
      BuildDownloadPlan(image, reg3C, {PlanPart::kFixedPrefix, PlanPart::kTransmitTimes, PlanPart::kRegister3C});
  plan.push_back(DownloadStep::Register(0x2D, image.pinsel));
  for (DownloadStep& step : BuildDownloadPlan(image, reg3C, {PlanPart::kFrameFormat, PlanPart::kBaudDivisor})) {
    plan.push_back(std::move(step));
  }
  return plan;
}

KLinePanelConfig PanelConfig() {
  KLinePanelConfig c;
  c.brgMaxMessage = "BRG Maximum: 65535";
  // UTXP1T and UFREET 0 to 255; the receive time 1 to 255.
  c.timingRules = panel_parts::FrameTimeRules(false);
  c.fmodRadios = {{kFmodRadioLin, "010--LIN ", kFmodLin}};
  c.busRadios = {
      {kBusK1, "K1 (TX1 RX1)  ", true, 0x0, std::nullopt, std::nullopt},
      {kBusK2, "K2(TX2 RX2)", true, 0x5, std::nullopt, std::nullopt},
  };
  c.baudTitle = "Bits and Baud Rate Config (BRGH=0)";
  c.calculatedLabel = "Calcurated Baud Rate:";
  c.stopLabel = "Stop:";
  c.frameTimeTitle = "Frame Time";
  c.frameTimeEdits = {
      {kUtxP1T, "(IFT) UTXP1T:", "ms", 3},
      {kUFreeT, "(BUS Free Time) UFREET:", "ms", 3},
      {kUrxP1Max, "(>IFT time ) URXP1T:", "ms", 3},
  };
  return c;
}

}  // namespace

const KLineConsoleProfile& LinProfile() {
  static const KLineConsoleProfile profile{&DefaultImage, &Plan, PanelConfig()};
  return profile;
}

}  // namespace vq
