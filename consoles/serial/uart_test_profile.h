// The UART test console's profile: the six fields of the register image it shows and downloads,
// its download (with register 0x01 = 0xF5 where the K-line consoles write 0x95) and its panel:
// bus pins and baud rate only.
#pragma once

#include "consoles/serial/kline_profile.h"

namespace vq {

const KLineConsoleProfile& UartTestProfile();

namespace uart_test_panel_ids {
constexpr int kBusSci2 = 1100;  // "SCI (TX2 RX1)"
}

}  // namespace vq
