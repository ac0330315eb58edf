#include "consoles/serial/kw1281_profile.h"

namespace vq {

using namespace kline_ids;
using namespace download_steps;

KLineRegisterImage Kw1281DefaultImage() {
  KLineRegisterImage image;
  image.utxp1t = 5;
  image.ufreet = 55;
  image.urxp1max = 20;
  image.utxvt0 = 20;
  image.urxvt1 = 2;
  image.ufrmcom = 0x80 | kFmodUserFrame;
  image.pinsel = 0x00;
  image.ufrmv = 0xE1;
  image.uflencon = 0x80;
  image.ufland = 0xFF;
  image.fastInitLowTime = 25;
  image.fastInitHighTime = 25;
  image.slowInitAddress = 0x15;
  image.bitadj = 0x00;
  // CONB 0xB3: RLEN 3, NKW2, ENKW2, automatic baud rate; no ENL, no NADDR.
  image.slowInitBlock = KLineSlowInitBlock(0xB3);
  image.brg = 239;
  return image;
}

DownloadPlan Kw1281DownloadPlan(const KLineRegisterImage& image, uint8_t reg3C) {
  DownloadPlan plan;
  FixedPrefix(plan);
  Register3C(plan, reg3C);
  FrameTimes(plan, image);
  BitAdjust(plan, image);
  BusAndFrameCheck(plan, image, true);
  InitRegisters(plan, image);
  CopyInitValues(plan, image);
  FrameFormat(plan, image);
  BaudDivisor(plan, image);
  SlowInitBlock(plan, image);
  return plan;
}

namespace {

KLinePanelConfig PanelConfig() {
  KLinePanelConfig c;
  c.brgMaxMessage = "BRG Maximum: 65535";
  c.timingRules = {
      {1163, TimingField::kW1Max, TimingRule1To255("Minimum: 1x20ms!", "Maximum: 255x20ms!")},
      {1164, TimingField::kW2Max, TimingRule1To255(kMinimum1msText, kMaximum255msText)},
      {1161, TimingField::kW4Max, TimingRule1To255(kMinimum1msText, kMaximum255msText)},
      {1165, TimingField::kW4Send, TimingRule1To255(kMinimum1msText, kMaximum255msText)},
      {1018, TimingField::kUrxP1Max, TimingRule1To255(kMinimum1msText, kMaximum255msText)},
      {1016, TimingField::kUtxP1T, TimingRule0To255(kMaximum255msText)},
      {1017, TimingField::kUFreeT, TimingRule0To255(kMaximum255msText)},
      {1020, TimingField::kUtxVT0, TimingRule1To255(kMinimum1msText, kMaximum255msText)},
      {1023, TimingField::kUrxVT1, TimingRule0To255(kMaximum255msText)},
  };
  c.fmodTitle = "UFRMCOM (FMOD)";
  c.fmodRadios = panel_parts::StandardFmodRadios();
  c.busTitle = "Bus Select(PINSEL)";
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
  c.brgLabel = "BRG:";
  c.calculatedLabel = "Calculated Baud Rate :";
  c.dataParityLabel = "Data/Parity:";
  c.stopLabel = "Stop:";
  c.frameTimeTitle = "Frame Time";
  c.frameTimeEdits = panel_parts::FrameTimeEdits();
  c.frameTimeEdits.push_back({1020, "UTXVT0:", "ms", 3});
  c.frameTimeEdits.push_back({1023, "URXVT1:", "ms", 3});
  c.slowInitTitle = "Slow Initialization Set-- U5BAUDCON";
  c.autoBaudText = "Auto Baudrate";
  c.triggerAddrLabel = "Trigger Addr";
  c.slowInitEdits = panel_parts::SlowInitEdits();
  c.conbTitle = "<CONB>";
  c.conbText = "RLEN = 3\nNKW2 = 1\nENKW2 = 1\nNADDR = 0";
  c.bitAdjLabel = "BITADJ: 0x";
  return c;
}

}  // namespace

const KLineConsoleProfile& Kw1281Profile() {
  static const KLineConsoleProfile profile{&Kw1281DefaultImage, &Kw1281DownloadPlan, PanelConfig()};
  return profile;
}

}  // namespace vq
