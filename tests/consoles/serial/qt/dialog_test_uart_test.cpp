// The UART test console end to end on the emulated loopback: Set and Run with its own start-up
// writes and start packet, 8 raw bytes out and back in the monitor, the 60-byte limit, Stop.
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>

#include "consoles/serial/qt/dialog_test_uart.h"
#include "tests/consoles/serial/qt/uart_dialog_fixture.h"

namespace vq::test {
namespace {

class UartTestDialogTest : public UartDialogTest<CDiaglogTestUart> {};

TEST_F(UartTestDialogTest, ControlsDefaultsAndTheSixtyByteLimit) {
  ASSERT_NE(Open(1014), nullptr);
  EXPECT_EQ(console_->windowTitle(), "UART Test --No device Connected ");
  ExpectFitsTheScreen();
  for (int id : {1106, 1107, 1099, 1100, 1108, 1109, 1110, 1090, 1030, 1111, 1064, 1033, 1034, 1060, 1059, 1269,
                 1270, 1271, 1013, 1016, 1017, 1065, 1265, 1014, 1003, 1015, 2}) {
    EXPECT_NE(Control(id), nullptr) << id;
  }
  EXPECT_TRUE(Control<QRadioButton>(1108)->isChecked());
  for (int id : {1109, 1110, 1090, 1013, 1016, 1017, 1065}) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_FALSE(Control(1265)->isVisibleTo(console_));
  const QFont valueFont = Control(1265)->font();
  EXPECT_EQ(valueFont.family(), "Arial");
  EXPECT_EQ(valueFont.pixelSize(), 24);
  EXPECT_TRUE(valueFont.bold());
  EXPECT_TRUE(valueFont.italic());
  EXPECT_EQ(Control<QLabel>(1265)->text(), "00.00");
  EXPECT_EQ(AnnouncedName(Control(1265)), "00.00");
  EXPECT_EQ(LabelledBy(Control(1265)).front(), "Voltage:");
  EXPECT_EQ(Control<QComboBox>(1030)->currentIndex(), 7);
  EXPECT_EQ(Control<QLineEdit>(1111)->text(), "259");
  EXPECT_EQ(Control<QLineEdit>(1064)->text(), "9615");
  for (int id : {1269, 1270, 1271}) EXPECT_TRUE(Control<QCheckBox>(id)->isChecked()) << id;
  EXPECT_EQ(Control<QPlainTextEdit>(1060)->toPlainText(), "00 01 02 03 04 05 06 07 ");
  EXPECT_EQ(Control<QLineEdit>(1059)->text(), "8");

  boxes_->Clear();
  Control<QPlainTextEdit>(1060)->setPlainText(QString(122, QChar('A')));
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"Data Length limited to 60 bytes!"});
  EXPECT_EQ(Control<QLineEdit>(1059)->text(), "60");
  EXPECT_EQ(console_->Logic().txData.size(), 60u);
}

TEST_F(UartTestDialogTest, RunRawBytesOutAndBackAndStop) {
  ConnectBoard(0);
  ASSERT_NE(Open(1014), nullptr);
  const std::vector<Bytes> expected = {
      R(0x17, 0x00),
      R(0x0D, 0x00), R(0x0E, 0x20), R(0x0E, 0x00),
      R(0x17, 0x00), R(0x17, 0x00), R(0x3B, 0xFF), R(0x05, 0x00), R(0x01, 0xF5),
      R(0x2D, 0x00), R(0x36, 0x00), R(0x37, 0x20), R(0x35, 0x00),
      T(0x2A, {0x03, 0x01}),
      {0xB1, 0x80, 0x02, 0x01},
  };
  EXPECT_EQ(SetAndRun(expected.size()), expected);

  Click(1015);
  ASSERT_TRUE(WaitForMonitor("OUT", "00 01 02 03 04 05 06 07 "));
  ASSERT_TRUE(WaitForMonitor("IN", "00 01 02 03 04 05 06 07 "));
  EXPECT_EQ(PacketsOf(0x60), (std::vector<Bytes>{{0x60, 0x00, 0x08, 0x00, 0, 1, 2, 3, 4, 5, 6, 7}}));
  StopAndCheck({1003, 1015});
}

// A write of the download that fails: the console's own error box, the rest of the download and
// the start packet not sent, no worker.
TEST_F(UartTestDialogTest, AFailedDownloadShowsItsBoxAndStartsNothing) {
  // R 0x3B fails, after R 0x17, the engine reset and R 0x17 twice.
  ExpectFailedDownloadStartsNothing(1014, 7, "Device Error !", "Error");
}

TEST_F(UartTestDialogTest, EveryUpdateNamesControlsOfTheWindow) {
  ASSERT_NE(Open(1014), nullptr);
  ExpectEveryUpdateNamesControlsOfTheWindow(console_->Logic());
  ExpectEveryControlNamed();
}

}  // namespace
}  // namespace vq::test
