// The SCI console end to end on the emulated SCI node: duplex mode on the second SCI pin pair,
// Set and Run, a raw frame and the node's echo in the monitor, Stop.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "consoles/serial/qt/dialog_sci.h"
#include "tests/consoles/serial/qt/uart_dialog_fixture.h"

namespace vq::test {
namespace {

class SciDialogTest : public UartDialogTest<CDialogSCI> {};

TEST_F(SciDialogTest, ControlsAndDefaults) {
  ASSERT_NE(Open(1013), nullptr);
  EXPECT_EQ(console_->windowTitle(), "SCI -- No device Connected");
  ExpectFitsTheScreen();
  for (int id : {1106, 1107, 1097, 1098, 1099, 1100, 1108, 1109, 1208, 1090, 1204, 1205, 1030, 1111, 1064, 1033,
                 1034, 1016, 1017, 1018, 1020, 1023, 1019, 1010, 1028, 1029, 1035, 1022, 1032, 1031, 1036, 1037,
                 1027, 1060, 1059, 1014, 1003, 1015, 1024, 2}) {
    EXPECT_NE(Control(id), nullptr) << id;
  }
  for (int id : {1106, 1107, 1097, 1098, 1108, 1109, 1208, 1090, 1036, 1037}) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_TRUE(Control<QRadioButton>(1099)->isChecked());
  EXPECT_TRUE(Control<QRadioButton>(1204)->isChecked());
  EXPECT_EQ(Control<QComboBox>(1033)->itemText(0), "8 Bits ,NULL Parity");
  EXPECT_EQ(Control<QPlainTextEdit>(1060)->toPlainText(), "11 22 33 44 55 ");
  EXPECT_EQ(Control<QLineEdit>(1059)->text(), "5");
  boxes_->Clear();
  Control<QLineEdit>(1018)->setText("0");
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"MIN: 1ms!"});
  EXPECT_EQ(Control<QLineEdit>(1018)->text(), "1");
  boxes_->Clear();
  Control<QLineEdit>(1016)->setText("0");
  EXPECT_TRUE(boxes_->Texts().empty());
}

TEST_F(SciDialogTest, DuplexOnTheSecondPairRunSendEchoAndStop) {
  ConnectBoard(0);
  ASSERT_NE(Open(1013), nullptr);
  Control<QRadioButton>(1205)->click();
  Control<QRadioButton>(1100)->click();
  Control<QCheckBox>(1019)->click();  // RX per-byte check
  const std::vector<Bytes> expected = Concat({
      EngineReset(), FixedPrefix(),
      {R(0x42, 0), R(0x44, 55), R(0x45, 10), R(0x46, 20), R(0x48, 2)},
      {R(0x3C, 0x00)},
      {R(0x2D, 0x01), R(0x2E, 0x80), R(0x2F, 0x00), R(0x30, 0xFF)},
      {R(0x36, 0x00), R(0x37, 0x00), R(0x35, 0x00)},
      {T(0x2A, {0xEF, 0x00})},
      {{0xB1, 0x85, 0x02, 0x00}},
  });
  EXPECT_EQ(SetAndRun(expected.size()), expected);

  Click(1015);
  ASSERT_TRUE(WaitForMonitor("OUT", "11 22 33 44 55 "));
  ASSERT_TRUE(WaitForMonitor("IN", "51 22 33 44 55 "));
  StopAndCheck({1003, 1015});
}

// The program as it starts: the defaults meet the SCI node on the board, both ways.
TEST_F(SciDialogTest, TheDefaultsMeetTheNode) {
  ConnectBoard(0);
  ASSERT_NE(Open(1013), nullptr);
  Click(1014);
  ASSERT_EQ(g_ProtocolRunning.load(), 1);
  EXPECT_EQ(PacketsOf(0xB1), (std::vector<Bytes>{{0xB1, 0x84, 0x02, 0x00}}));
  Click(1015);
  ASSERT_TRUE(WaitForMonitor("OUT", "11 22 33 44 55 "));
  ASSERT_TRUE(WaitForMonitor("IN", "51 22 33 44 55 "));
  StopAndCheck({1003, 1015});
}

// A write of the download that fails: the console's own error box, the rest of the download and
// the start packet not sent, no worker.
TEST_F(SciDialogTest, AFailedDownloadShowsItsBoxAndStartsNothing) {
  // R 0x3B fails, after the engine reset and R 0x17.
  ExpectFailedDownloadStartsNothing(1013, 5, "Device Error!", "ERROR");
}

TEST_F(SciDialogTest, EveryUpdateNamesControlsOfTheWindow) {
  ASSERT_NE(Open(1013), nullptr);
  ExpectEveryUpdateNamesControlsOfTheWindow(console_->Logic());
  ExpectEveryControlNamed();
}

}  // namespace
}  // namespace vq::test
