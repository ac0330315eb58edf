/*
 * Supplies the SCI console's profile, built once into a function-local static. It holds a factory
 * for the start register image, a builder for the download plan, and the panel's texts, timing
 * limits and radio groups. Each call to defaultImage or downloadPlan through the profile returns a
 * fresh value built from its arguments.
 */
#include "consoles/serial/sci_profile.h"

namespace vq {

using namespace kline_ids;
using namespace sci_panel_ids;

namespace {

const char* const kSciMin1ms = "MIN: 1ms!";
const char* const kSciMax255ms = "MAX: 255ms!";

KLineRegisterImage DefaultImage() {
  // SCI half duplex, transmit on pin 1 and receive on pin 2, no frame check.
  KLineRegisterImage image = KLineStartImage({0, 55, 10, kFmodSci4, 0x00, 0x00, 0x33, 0xFB, 239});
  // The same pin-select value that the kBusSci radio entry carries below.
  image.pinsel = 0x04;
  return image;
}

// No BITADJ, no initialisation registers (so no hand-over to the worker), no slow-init block.
DownloadPlan Plan(const KLineRegisterImage& image, uint8_t reg3C) {
  return BuildDownloadPlan(image, reg3C,
                           {PlanPart::kFixedPrefix, PlanPart::kFrameTimes, PlanPart::kRegister3C,
                            PlanPart::kBusAndFrameCheck, PlanPart::kFrameFormat, PlanPart::kBaudDivisor});
}

KLinePanelConfig PanelConfig() {
  KLinePanelConfig c;
  c.brgMaxMessage = "BRG MAX: 65535";
  // URXP1MAX and UTXVT0 must be 1 to 255 ms; the other three may also be 0.
  c.timingRules = {
      {kUrxP1Max, TimingField::kUrxP1Max, TimingRule1To255(kSciMin1ms, kSciMax255ms)},
      {kUtxVT0, TimingField::kUtxVT0, TimingRule1To255(kSciMin1ms, kSciMax255ms)},
      {kUtxP1T, TimingField::kUtxP1T, TimingRule0To255(kSciMax255ms)},
      {kUFreeT, TimingField::kUFreeT, TimingRule0To255(kSciMax255ms)},
      {kUrxVT1, TimingField::kUrxVT1, TimingRule0To255(kSciMax255ms)},
  };
  // The SCI modes' own radios (1204, 1205) are the console's: they choose the mode.
  c.fmodRadios = {
      {kFmodRadioUart, "000--UART", kFmodUart},
      {kFmodRadioIso14230, "001--ISO14230", kFmodIso14230},
      {sci_panel_ids::kFmodRadioLin, "010-- LIN", kFmodLin},
      {kFmodRadioUser, "011--USER Frame", kFmodUserFrame},
  };
  // K1 and K / L share pin-select 0x0, and only the two SCI entries have true in their third
  // field.
  c.busRadios = {
      {kBusK1, "K1(TX1 RX1)  ", false, 0x0, std::nullopt, std::nullopt},
      {kBusK2, "K2(TX2 RX2)", false, 0x5, std::nullopt, std::nullopt},
      {kBusKL, "K / L (TX1 RX1 +TX2_L)", false, 0x0, std::nullopt, std::nullopt},
      {kBusThird, "SAE J1708 (TX3 RX3)", false, 0xA, std::nullopt, std::nullopt},
      {kBusSci, "SCI (TX1 RX2)", true, 0x4, std::nullopt, std::nullopt},
      {kBusSci2, "SCI (TX2 RX1)", true, 0x1, std::nullopt, std::nullopt},
  };
  c.baudTitle = "Bits and Baud Rate Config (BRGH=0)";
  c.calculatedLabel = "Calculated Baud Rate :";
  c.stopLabel = "Stop:";
  c.frameTimeTitle = "Frame Time";
  // Of the five timed fields, only UTXVT0 and URXVT1 get a frame-time edit.
  c.frameTimeEdits.push_back({kUtxVT0, "UTXVT0:", "ms", 3});
  c.frameTimeEdits.push_back({kUrxVT1, "URXVT1:", "ms", 3});
  return c;
}

}  // namespace

const KLineConsoleProfile& SciProfile() {
  static const KLineConsoleProfile profile{&DefaultImage, &Plan, PanelConfig()};
  return profile;
}

}  // namespace vq
