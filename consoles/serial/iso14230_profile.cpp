#include "consoles/serial/iso14230_profile.h"

namespace vq {

using namespace kline_ids;
using namespace download_steps;

KLineRegisterImage Iso14230DefaultImage() {
  KLineRegisterImage image;
  image.utxp1t = 5;
  image.ufreet = 55;
  image.urxp1max = 10;
  image.utxvt0 = 20;
  image.urxvt1 = 2;
  image.ufrmcom = 0x80 | kFmodIso14230;
  image.pinsel = 0x00;
  image.ufrmv = 0x08;
  image.uflencon = 0x00;
  image.ufland = 0xFF;
  image.fastInitLowTime = 25;
  image.fastInitHighTime = 25;
  image.slowInitAddress = 0x33;
  image.bitadj = 0x00;
  // CONB 0xFB: RLEN 3, ENL, NKW2, ENKW2, NADDR, automatic baud rate.
  image.slowInitBlock = KLineSlowInitBlock(0xFB);
  image.block2C = {0x02, 0x19, 0x19};
  image.block2D = {0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01};
  image.brg = 239;
  image.frameFormat = 0;
  image.reg36 = 0;
  image.reg37 = 0;
  return image;
}

DownloadPlan Iso14230DownloadPlan(const KLineRegisterImage& image, uint8_t reg3C) {
  DownloadPlan plan;
  FixedPrefix(plan);
  FrameTimes(plan, image);
  BitAdjust(plan, image);
  Register3C(plan, reg3C);
  BusAndFrameCheck(plan, image, true);
  InitRegisters(plan, image);
  CopyInitValues(plan, image);
  FrameFormat(plan, image);
  BaudDivisor(plan, image);
  SlowInitBlock(plan, image);
  Iso14230Blocks(plan, image);
  return plan;
}

namespace {

KLinePanelConfig PanelConfig() {
  KLinePanelConfig c;
  c.brgMaxMessage = "BRG 最大值为65535";
  c.timingRules = {
      {1163, TimingField::kW1Max, TimingRule1To255("MIN:  1x20ms!", "MAX: 255x20ms!")},
      {1164, TimingField::kW2Max, TimingRule1To255("MIN: 1ms!", "MAX: 255ms!")},
      {1161, TimingField::kW4Max, TimingRule1To255(kMinimum1msText, kMaximum255msText)},
      {1165, TimingField::kW4Send, TimingRule1To255(kMinimum1msText, kMaximum255msText)},
      {1018, TimingField::kUrxP1Max, TimingRule1To255(kMinimum1msText, kMaximum255msText)},
      {1016, TimingField::kUtxP1T, TimingRule0To255(kMaximum255msText)},
      {1017, TimingField::kUFreeT, TimingRule0To255(kMaximum255msText)},
      {1019, TimingField::kFastInitLow, TimingRule1To255(kMinimum1msText, kMaximum255msText)},
      {1020, TimingField::kFastInitHigh, TimingRule1To255(kMinimum1msText, kMaximum255msText)},
  };
  c.fmodTitle = "UFRMCOM (FMOD)";
  c.fmodRadios = panel_parts::StandardFmodRadios();
  c.busTitle = "Bus Select(PINSEL)";
  // K1 and K2 leave CONB alone here; the L line, the third pin pair and SCI are not offered.
  c.busRadios = {
      {kBusK1, "K1 (TX1 RX1)  ", true, 0x0, std::nullopt, std::nullopt},
      {kBusK2, "K2(TX2 RX2)", true, 0x5, std::nullopt, std::nullopt},
      {kBusKL, "K / L (TX1 RX1 +TX2_L)", false, 0x0, true, std::nullopt},
      {kBusThird, "RS485 (TX3 RX3)", false, 0xA, std::nullopt, std::nullopt},
      {kBusSci, "SCI (TX1 RX2)", false, 0x4, std::nullopt, std::nullopt},
  };
  c.baudTitle = "Bit and  Baud Rate Set (BRGH=0)";
  c.brgLabel = "BRG:";
  c.calculatedLabel = "Calcurated Baud Rate:";
  c.dataParityLabel = "Data/Parity:";
  c.stopLabel = "STOP:";
  c.frameTimeTitle = "桢时间定义";
  c.frameTimeEdits = panel_parts::FrameTimeEdits();
  c.fastInitTitle = "Fast Initialization Setup";
  c.fastInitEdits = {
      {1019, "Low level Time", "ms", 0},
      {1020, "High Level Time", "ms", 0},
  };
  c.slowInitTitle = "Slow Initialization Set-- U5BAUDCON";
  c.autoBaudText = "Auto Baudrate Detection";
  c.triggerAddrLabel = "Trigger Addr(0x):";
  c.slowInitEdits = panel_parts::SlowInitEdits();
  c.conbTitle = "<CONB>";
  c.conbText = "RLEN = 3\nENL = 0\nNKW2 = 1\nENKW2 = 1\nNADDR = 1";
  c.bitAdjLabel = "BITADJ";
  return c;
}

}  // namespace

const KLineConsoleProfile& Iso14230Profile() {
  static const KLineConsoleProfile profile{&Iso14230DefaultImage, &Iso14230DownloadPlan, PanelConfig()};
  return profile;
}

}  // namespace vq
