/*
 * Builds the UART test console's profile once into a function-local static. It holds a default
 * image with six fields set on a default-constructed image, a download of fixed register writes
 * followed by the frame format and baud divisor steps, and a panel with bus and baud controls
 * only.
 */
#include "consoles/serial/uart_test_profile.h"

namespace vq {

using namespace kline_ids;

namespace {

KLineRegisterImage DefaultImage() {
  KLineRegisterImage image;
  image.ufrmcom = 0x80 | kFmodUart;
  image.pinsel = 0x00;
  image.brg = 259;
  image.frameFormat = 0x00;
  image.reg36 = 0x00;
  image.reg37 = 0x20;
  return image;
}

// R 0x17 twice, R 0x3B, R 0x05, R 0x01 = 0xF5, PINSEL, R 0x36, R 0x37, frame format, BRG.
DownloadPlan Plan(const KLineRegisterImage& image, uint8_t /*reg3C*/) {
  // The plan ignores reg3C, and PINSEL goes to register 0x2D from the image.
  DownloadPlan plan{
      DownloadStep::Register(0x17, 0x00), DownloadStep::Register(0x17, 0x00), DownloadStep::Register(0x3B, 0xFF),
      DownloadStep::Register(0x05, 0x00), DownloadStep::Register(0x01, 0xF5), DownloadStep::Register(0x2D, image.pinsel),
  };
  download_steps::FrameFormat(plan, image);
  download_steps::BaudDivisor(plan, image);
  return plan;
}

KLinePanelConfig PanelConfig() {
  KLinePanelConfig c;
  c.brgMaxMessage = "BRG Maximum: 65535";
  // All four bus entries carry true in the third field, unlike the SCI profile's K entries.
  c.busRadios = {
      {kBusK1, "K1 (TX1 RX1)  ", true, 0x0, std::nullopt, std::nullopt},
      {kBusK2, "K2 (TX2 RX2)", true, 0x5, std::nullopt, std::nullopt},
      {kBusSci, "SCI (TX1 RX2)", true, 0x4, std::nullopt, std::nullopt},
      {uart_test_panel_ids::kBusSci2, "SCI (TX2 RX1)", true, 0x1, std::nullopt, std::nullopt},
  };
  c.baudTitle = "Baudarte:";
  c.brgLabel = "BRG(0-65535):";
  c.calculatedLabel = "Calcurated Baud Rate:";
  c.stopLabel = "Stop:";
  c.frameTimeEdits = {};  // no frame times in this mode
  return c;
}

}  // namespace

const KLineConsoleProfile& UartTestProfile() {
  static const KLineConsoleProfile profile{&DefaultImage, &Plan, PanelConfig()};
  return profile;
}

}  // namespace vq
