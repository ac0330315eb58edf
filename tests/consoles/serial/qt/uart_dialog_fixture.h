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

  // Opens the console behind `button`, fails the download's write number `failingWrite` and presses
  // Set and Run: the console's own error box (`text`, `caption`) alone, nothing written after the
  // failed write, no start packet, no worker, Set and Run still offered.
  void ExpectFailedDownloadStartsNothing(int button, int failingWrite, const char* text, const char* caption) {
    this->ConnectBoard(0);
    ASSERT_NE(this->Open(button), nullptr);
    emu::Board().ClearLog();
    emu::Board().FailWrite(failingWrite, emu::FaultKind::kFailAtOnce);
    this->Click(1014);
    EXPECT_EQ(g_ProtocolRunning.load(), 0);
    ASSERT_EQ(this->boxes_->Calls().size(), 1u);
    EXPECT_EQ(this->boxes_->Calls()[0].text, text);
    EXPECT_EQ(this->boxes_->Calls()[0].caption, caption);
    EXPECT_EQ(emu::Board().WrittenCount(), static_cast<size_t>(failingWrite - 1));
    EXPECT_TRUE(this->PacketsOf(0xB1).empty());
    EXPECT_TRUE(this->Enabled(1014));
  }
};

constexpr auto R = RegisterWritePacket;
constexpr auto T = BlockWritePacket;

}  // namespace vq::test
