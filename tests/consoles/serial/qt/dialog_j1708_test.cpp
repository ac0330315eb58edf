// The J1708 console end to end on the emulated J1708 node: Set and Run with the third pin pair
// and message period 8, the node's periodic message and its answer to a request in the monitor,
// Stop.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "consoles/serial/qt/dialog_j1708.h"
#include "tests/consoles/serial/qt/uart_dialog_fixture.h"
#include "usb/emulated/uart_peers.h"

namespace vq::test {
namespace {

class J1708DialogTest : public UartDialogTest<CDialogJ1708> {};

// Set and Run with the third pin pair ("SAE J1708(TX3 RX3)") and message period 8.
std::vector<Bytes> ThirdPairSetAndRunPackets() {
  return Concat({
      EngineReset(), FixedPrefix(),
      {R(0x42, 0), R(0x44, 0), R(0x45, 0)},
      {R(0x3C, 0x87)},
      {R(0x2D, 0x0A), R(0x2E, 0x08), R(0x2F, 0x08)},
      {R(0x36, 0x00), R(0x37, 0x40), R(0x35, 0x00)},
      {T(0x2A, {0x03, 0x01})},
      {{0xB1, 0x83, 0x02, 0x00}},
  });
}

TEST_F(J1708DialogTest, ControlsAndChecksumDisplay) {
  ASSERT_NE(Open(1011), nullptr);
  EXPECT_EQ(console_->windowTitle(), "J1708 -- No device Connected");
  ExpectFitsTheScreen();
  for (int id : {1108, 1109, 1110, 1090, 1106, 1107, 1098, 1030, 1111, 1064, 1033, 1034, 1016, 1017, 1018, 1035,
                 1036, 1037, 1218, 1059, 1060, 1062, 1014, 1003, 1015, 2}) {
    EXPECT_NE(Control(id), nullptr) << id;
  }
  EXPECT_EQ(Control<QComboBox>(1030)->currentIndex(), 7);
  EXPECT_EQ(Control<QLineEdit>(1064)->text(), "9615");
  EXPECT_EQ(Control<QLineEdit>(1218)->text(), "10");
  EXPECT_EQ(Control<QLineEdit>(1062)->text(), "84");
  EXPECT_EQ(Control<QLineEdit>(1059)->text(), "8");
  Control<QComboBox>(1037)->setCurrentIndex(0);
  EXPECT_EQ(Control<QLineEdit>(1062)->text(), "7C");
  Control<QCheckBox>(1036)->click();
  EXPECT_EQ(Control<QLineEdit>(1062)->text(), "-");
}

TEST_F(J1708DialogTest, RunTheNodesMessagesARequestAndStop) {
  ConnectBoard(0);
  ASSERT_NE(Open(1011), nullptr);
  Control<QRadioButton>(1098)->click();        // "SAE J1708(TX3 RX3)"
  Control<QComboBox>(1035)->setCurrentIndex(7);  // message period "8"
  const std::vector<Bytes> expected = ThirdPairSetAndRunPackets();
  EXPECT_EQ(SetAndRun(expected.size()), expected);

  // The node's message every second.
  ASSERT_TRUE(WaitForMonitor("IN", HexText(emu::J1708NodePeer::PeriodicMessage())));

  // A request for PID 84 from MID 0x10; the node answers with its road speed.
  Control<QPlainTextEdit>(1060)->setPlainText(QStringLiteral("00 54"));
  EXPECT_EQ(Control<QLineEdit>(1062)->text(), "9C");
  Click(1015);
  ASSERT_TRUE(WaitForMonitor("OUT", "10 00 54 9C "));
  ASSERT_TRUE(WaitForMonitor("IN", HexText(emu::J1708NodePeer::Answer(84))));
  EXPECT_EQ(emu::Board().FifoFrames().back().header, 0x0004);

  StopAndCheck({1003, 1015});
}

// Chosen through assistive technology (its toggle action: the state changes without a click), the
// third pin pair is what the download writes, and the window shows it alone.
TEST_F(J1708DialogTest, ThePinPairChosenThroughAssistiveTechnologyIsDownloaded) {
  ConnectBoard(0);
  ASSERT_NE(Open(1011), nullptr);
  ASSERT_TRUE(ToggleByAccessibility(Control(1098)));
  Control<QComboBox>(1035)->setCurrentIndex(7);
  for (int id : {1106, 1107}) EXPECT_FALSE(Control<QRadioButton>(id)->isChecked()) << id;
  const std::vector<Bytes> expected = ThirdPairSetAndRunPackets();
  EXPECT_EQ(SetAndRun(expected.size()), expected);
  StopAndCheck({1003, 1015});
}

// The program as it starts: the defaults meet the node on the board, both ways.
TEST_F(J1708DialogTest, TheDefaultsMeetTheNode) {
  ConnectBoard(0);
  ASSERT_NE(Open(1011), nullptr);
  Click(1014);
  ASSERT_EQ(g_ProtocolRunning.load(), 1);
  Click(1015);
  ASSERT_TRUE(WaitForMonitor("OUT", "10 0A 0B 0C 0D 0E 0F 10 11 84 "));
  ASSERT_TRUE(WaitForMonitor("IN", HexText(emu::J1708NodePeer::PeriodicMessage())));
  StopAndCheck({1003, 1015});
}

// A write of the download that fails: the console's own error box, the rest of the download and
// the start packet not sent, no worker.
TEST_F(J1708DialogTest, AFailedDownloadShowsItsBoxAndStartsNothing) {
  // R 0x3B fails, after the engine reset and R 0x17.
  ExpectFailedDownloadStartsNothing(1011, 5, "Device error !", "ERROR");
}

TEST_F(J1708DialogTest, EveryUpdateNamesControlsOfTheWindow) {
  ASSERT_NE(Open(1011), nullptr);
  ExpectEveryUpdateNamesControlsOfTheWindow(console_->Logic());
  ExpectEveryControlNamed();
}

}  // namespace
}  // namespace vq::test
