// The ISO 9141 user-mode console end to end on the emulated ISO 9141 ECU: Set and Run, a frame
// sent with 5-baud initialisation and the ECU's answer in the monitor, the tester-present frame on
// its timer, and every timer stopped on Stop and on Exit.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTimer>

#include "consoles/serial/qt/dialog_user.h"
#include "tests/consoles/serial/qt/uart_dialog_fixture.h"

namespace vq::test {
namespace {

class UserDialogTest : public UartDialogTest<CDialogUser> {};

TEST_F(UserDialogTest, ControlsAndChecksumOptions) {
  ASSERT_NE(Open(1004), nullptr);
  EXPECT_EQ(console_->windowTitle(), "USER MOD (ISO9141-2) -- No device Connected");
  ExpectFitsTheScreen();
  for (int id : {1106, 1107, 1097, 1023, 1030, 1111, 1064, 1033, 1034, 1016, 1017, 1018, 1028, 1029, 1019, 1020,
                 1700, 1162, 1163, 1164, 1161, 1165, 1057, 1038, 1013, 1039, 1040, 1041, 1037, 1026, 1036, 1042,
                 1035, 1027, 1044, 1045, 1046, 1047, 1031, 1060, 1059, 1062, 1021, 1025, 1010, 1012, 1011, 1063,
                 1014, 1003, 1015, 1022, 2}) {
    EXPECT_NE(Control(id), nullptr) << id;
  }
  EXPECT_TRUE(Control<QRadioButton>(1106)->isChecked());
  EXPECT_FALSE(Control<QRadioButton>(1097)->isChecked());
  EXPECT_TRUE(Control<QCheckBox>(1023)->isChecked());
  // The K1 shown opens with the L line on (CONB 0xFB); a click on it drops the L line, as K1 does.
  Control<QRadioButton>(1106)->click();
  EXPECT_FALSE(Control<QCheckBox>(1023)->isChecked());
  EXPECT_EQ(console_->Logic().image.conb(), 0xF3);
  EXPECT_EQ(Control<QLineEdit>(1062)->text(), "C4");
  EXPECT_EQ(Control<QLineEdit>(1063)->text(), "01");
  EXPECT_EQ(Control<QComboBox>(1031)->currentText(), "010:Slow Init");
  EXPECT_EQ(Control<QComboBox>(1044)->currentIndex(), 3);
  Control<QComboBox>(1042)->setCurrentIndex(1);
  EXPECT_EQ(Control<QLineEdit>(1062)->text(), "3C");
  EXPECT_EQ(Control<QLineEdit>(1063)->text(), "FF");
  Control<QCheckBox>(1041)->click();
  EXPECT_EQ(Control<QLineEdit>(1062)->text(), "-");
  boxes_->Clear();
  Control<QLineEdit>(1020)->setText("300");
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"Maximum: 255ms!"});
  EXPECT_EQ(Control<QLineEdit>(1020)->text(), "255");
  EXPECT_EQ(console_->Logic().image.fastInitHighTime, 255);
  EXPECT_EQ(console_->Logic().image.fastInitLowTime, 25);
}

TEST_F(UserDialogTest, SendWithInitTheEcusAnswerTesterPresentAndStop) {
  ConnectBoard(0);
  ASSERT_NE(Open(1004), nullptr);
  const std::vector<Bytes> expected = Concat({
      EngineReset(), FixedPrefix(),
      {R(0x42, 5), R(0x44, 55), R(0x45, 10), R(0x46, 20), R(0x48, 2)},
      {R(0x39, 0x00), R(0x3C, 0x00)},
      {R(0x2D, 0x00), R(0x2E, 0x08), R(0x2F, 0x00), R(0x30, 0xFF)},
      {R(0x32, 25), R(0x33, 25), R(0x34, 0x33)},
      {R(0x36, 0x00), R(0x37, 0x00), R(0x35, 0x00)},
      {T(0x2A, {0xEF, 0x00})},
      {T(0x2B, {0xFB, 50, 0x05, 100, 0x05, 0x64, 0x00, 50, 30, 0x00})},
      {{0xB1, 0x83, 0x02, 0x00}},
  });
  EXPECT_EQ(SetAndRun(expected.size()), expected);

  Control<QLineEdit>(1012)->setText("200");
  Click(1022);  // Send with Init.
  ASSERT_TRUE(WaitForMonitor("OUT", " SLOW INIT; ADDR= 0X33 DATA: 68 6A F1 01 00 C4 "));
  ASSERT_TRUE(WaitForMonitor("IN", "INIT=OK; BRG= 239 KEYWORD: 08 08"));
  ASSERT_TRUE(WaitForMonitor("IN", "48 6B 10 41 00 BE 1F B8 13 AC "));
  // The tester-present frame on its timer, and its answer.
  EXPECT_TRUE(console_->Timers().IsRunning(kUserTesterPresentTimerId));
  ASSERT_TRUE(WaitForMonitor("OUT", "68 6A F1 3E 01 "));
  ASSERT_TRUE(WaitForMonitor("IN", "48 6B 10 7E 41 "));

  // Loop on, Send, loop off again: Stop still ends both timers.
  Control<QCheckBox>(1021)->click();
  ASSERT_TRUE(PumpUntil([] { return g_SendFrameRequest.load() == 0; }));
  Click(1015);
  EXPECT_TRUE(console_->Timers().IsRunning(kUserLoopTimerId));
  Control<QCheckBox>(1021)->click();
  StopAndCheck({1003, 1015, 1022});
  EXPECT_FALSE(console_->Timers().IsRunning(kUserLoopTimerId));
  EXPECT_FALSE(console_->Timers().IsRunning(kUserTesterPresentTimerId));
}

// A worker that ends by itself, and an Exit after it, leave no timer of this console running.
TEST_F(UserDialogTest, TimersStopWhenTheWorkerEndsByItselfAndOnExit) {
  ConnectBoard(0);
  ASSERT_NE(Open(1004), nullptr);
  Click(1014);
  ASSERT_EQ(g_ProtocolRunning.load(), 1);
  Control<QCheckBox>(1021)->click();
  Click(1015);
  ASSERT_TRUE(console_->Timers().IsRunning(kUserLoopTimerId));
  emu::Board().TripProtection();
  ASSERT_TRUE(PumpUntil([] { return g_ProtocolRunning.load() == 0; }));
  ASSERT_TRUE(PumpUntil([this] { return !console_->Timers().IsRunning(kUserLoopTimerId); }));
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"VQ2640 K Line is protection!"});

  // A timer the window still had (here started by hand) goes with Exit.
  console_->Timers().SetTimer(kUserTesterPresentTimerId, 1000);
  StopWorker(UiEventPump());
  Click(2);
  EXPECT_FALSE(console_->isVisible());
  EXPECT_FALSE(console_->Timers().IsRunning(kUserTesterPresentTimerId));
}

TEST_F(UserDialogTest, EveryUpdateNamesControlsOfTheWindow) {
  ASSERT_NE(Open(1004), nullptr);
  ExpectEveryUpdateNamesControlsOfTheWindow(console_->Logic());
  ExpectEveryControlNamed();
}

}  // namespace
}  // namespace vq::test
