#include "consoles/serial/j1708_profile.h"

namespace vq {

using namespace kline_ids;
using namespace download_steps;

KLineRegisterImage J1708DefaultImage() {
  KLineRegisterImage image;
  image.utxp1t = 0;
  image.ufreet = 0;
  image.urxp1max = 0;
  image.utxvt0 = 20;
  image.urxvt1 = 2;
  image.ufrmcom = 0x80 | kFmodUserFrame;
  image.pinsel = 0x00;
  image.ufrmv = kUfrmvEncs;
  image.uflencon = kUflenconCsm;
  image.ufland = 0xFF;
  image.fastInitLowTime = 25;
  image.fastInitHighTime = 25;
  image.slowInitAddress = 0x33;
  image.bitadj = 0;
  image.slowInitBlock = KLineSlowInitBlock(0xFB);
  image.brg = 259;
  return image;
}

DownloadPlan J1708DownloadPlan(const KLineRegisterImage& image, uint8_t messagePeriod) {
  DownloadPlan plan;
  FixedPrefix(plan);
  plan.push_back(DownloadStep::Register(0x42, image.utxp1t));
  plan.push_back(DownloadStep::Register(0x44, image.ufreet));
  plan.push_back(DownloadStep::Register(0x45, image.urxp1max));
  Register3C(plan, messagePeriod);
  BusAndFrameCheck(plan, image, false);
  FrameFormat(plan, image);
  BaudDivisor(plan, image);
  return plan;
}

namespace {

KLinePanelConfig PanelConfig() {
  KLinePanelConfig c;
  c.brgMaxMessage = "BRG Maximum: 65535";
  c.timingRules = {
      {1018, TimingField::kUrxP1Max, TimingRule0To255(kMaximum255msText)},
      {1016, TimingField::kUtxP1T, TimingRule0To255(kMaximum255msText)},
      {1017, TimingField::kUFreeT, TimingRule0To255(kMaximum255msText)},
  };
  c.fmodTitle = "UFRMCOM (FMOD)";
  c.fmodRadios = panel_parts::StandardFmodRadios();
  c.busTitle = "Bus Select(PINSEL)";
  // The third pin pair needs register 0x37 = 0x40; the K-line pairs set it back to 0.
  c.busRadios = {
      {kBusK1, "K1 (TX1 RX1)  ", true, 0x0, std::nullopt, uint8_t{0x00}},
      {kBusK2, "K2(TX2 RX2)", true, 0x5, std::nullopt, uint8_t{0x00}},
      {kBusThird, "SAE J1708(TX3 RX3)", true, 0xA, std::nullopt, kReg37J1708Bus},
  };
  c.baudTitle = "Bits and Baudrate Config(BRGH=0)";
  c.brgLabel = "BRG:";
  c.calculatedLabel = "Calcurated Baud Rate:";
  c.dataParityLabel = "Data/Parity:";
  c.stopLabel = "STOP:";
  c.frameTimeTitle = "Frame Time";
  c.frameTimeEdits = panel_parts::FrameTimeEdits();
  return c;
}

}  // namespace

const KLineConsoleProfile& J1708Profile() {
  static const KLineConsoleProfile profile{&J1708DefaultImage, &J1708DownloadPlan, PanelConfig()};
  return profile;
}

}  // namespace vq
