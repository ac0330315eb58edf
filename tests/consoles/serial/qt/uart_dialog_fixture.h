// The console window fixture with the serial family's consoles, and the packets their downloads
// share.
#pragma once

#include <vector>

#include "consoles/serial/qt/serial_consoles.h"
#include "tests/consoles/serial/uart_consoles_fixture.h"
#include "tests/support/board_packets.h"
#include "tests/support/console_window_fixture.h"

namespace vq::test {

// The serial family's consoles on the main dialog.
template <typename Dialog>
class UartDialogTest : public ConsoleWindowTest<Dialog> {
 protected:
  void RegisterConsoles(CDialogMainA& main) override { RegisterSerialConsoles(main); }
};

constexpr auto R = RegisterWritePacket;
constexpr auto T = BlockWritePacket;

}  // namespace vq::test
