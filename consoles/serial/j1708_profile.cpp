#include "consoles/serial/j1708_profile.h"

namespace vq {

using namespace kline_ids;

namespace {

KLineRegisterImage DefaultImage() {
  // Frames end with a two's-complement checksum; CONB as the ISO 14230 console's.
  return KLineStartImage({0, 0, 0, kFmodUserFrame, kUfrmvEncs, kUflenconCsm, 0x33, 0xFB, 259});
}

// `reg3C` is the message period here.
DownloadPlan Plan(const KLineRegisterImage& image, uint8_t reg3C) {
  return BuildDownloadPlan(image, reg3C,
                           {PlanPart::kFixedPrefix, PlanPart::kTransmitTimes, PlanPart::kRegister3C,
                            PlanPart::kBusAndFrameCheckNoUfland, PlanPart::kFrameFormat,
                            PlanPart::kBaudDivisor});
}

KLinePanelConfig PanelConfig() {
  KLinePanelConfig c;
  c.brgMaxMessage = "BRG Maximum: 65535";
  c.timingRules = panel_parts::FrameTimeRules(true);  // URXP1MAX may be 0
  // The third pin pair needs register 0x37 = 0x40; the K-line pairs set it back to 0.
  c.busRadios = {
      {kBusK1, "K1 (TX1 RX1)  ", true, 0x0, std::nullopt, uint8_t{0x00}},
      {kBusK2, "K2(TX2 RX2)", true, 0x5, std::nullopt, uint8_t{0x00}},
      {kBusThird, "SAE J1708(TX3 RX3)", true, 0xA, std::nullopt, kReg37J1708Bus},
  };
  c.baudTitle = "Bits and Baudrate Config(BRGH=0)";
  c.calculatedLabel = "Calcurated Baud Rate:";
  c.stopLabel = "STOP:";
  c.frameTimeTitle = "Frame Time";
  return c;
}

}  // namespace

const KLineConsoleProfile& J1708Profile() {
  static const KLineConsoleProfile profile{&DefaultImage, &Plan, PanelConfig()};
  return profile;
}

}  // namespace vq
