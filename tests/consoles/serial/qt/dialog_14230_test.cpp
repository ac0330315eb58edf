// The ISO 14230 console end to end: the frame window and its main dialog on the emulated board
// with its K-line ECU, the console opened from its button, Set and Run, frames and their answers
// in the monitor, the two timers, Stop, the refusals and Save/Open of the traffic.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>

#include "app/qt/control_binder.h"
#include "app/qt/list_message.h"
#include "consoles/serial/qt/dialog_14230.h"
#include "app/qt/qt_console_timers.h"
#include "tests/consoles/serial/qt/uart_dialog_fixture.h"
#include "usb/emulated/kline_peer.h"

namespace vq::test {
namespace {

// Everything Set and Run writes with the console's defaults, up to the start packet.
std::vector<Bytes> DefaultSetAndRunPackets() {
  return Concat({EngineReset(), Iso14230DefaultDownloadPackets(), {{0xB1, 0x81, 0x02, 0x00}}});
}

class Dialog14230Test : public UartDialogTest<CDialog14230> {
 protected:
  // Presses the main dialog's "ISO14230(KWP2000)" button.
  CDialog14230* Open() { return UartDialogTest::Open(1003); }

  // The frames the ECU received, as bytes after the header word.
  static std::vector<Bytes> BusFrames() {
    std::vector<Bytes> frames;
    for (const emu::FifoFrame& frame : emu::Board().FifoFrames()) frames.push_back(frame.bytes);
    return frames;
  }
};

TEST_F(Dialog14230Test, ControlsCaptionsAndDefaults) {
  console_ = Open();
  ASSERT_NE(console_, nullptr);
  EXPECT_TRUE(console_->isVisible());
  EXPECT_EQ(console_->windowTitle(), "ISO14230(KWP2000) --No device Connected");
  for (int id : {1014, 1003, 1015, 1022}) EXPECT_FALSE(Enabled(id)) << id;

  // Every control of the dialog, by number.
  for (int id : {1108, 1109, 1110, 1090, 1106, 1107, 1097, 1098, 1099, 1030, 1111, 1064, 1033, 1034,
                 1016, 1017, 1018, 1019, 1020, 1700, 1162, 1163, 1164, 1161, 1165, 1057, 1031, 1032,
                 1023, 1061, 1056, 1058, 1059, 1060, 1062, 1021, 1025, 1010, 1012, 1011, 1063, 1014,
                 1003, 1015, 1022, 1024, 2}) {
    EXPECT_NE(Control(id), nullptr) << id;
  }
  EXPECT_EQ(Control<QComboBox>(1030)->count(), 12);
  EXPECT_EQ(Control<QComboBox>(1030)->itemText(2), "57600  BPS");
  EXPECT_EQ(Control<QComboBox>(1030)->currentIndex(), 6);
  EXPECT_FALSE(Enabled(1111));
  EXPECT_EQ(Control<QLineEdit>(1064)->text(), "10416");
  EXPECT_TRUE(Control<QRadioButton>(1109)->isChecked());
  EXPECT_FALSE(Enabled(1108));
  EXPECT_TRUE(Control<QRadioButton>(1106)->isChecked());
  EXPECT_FALSE(Enabled(1097));
  EXPECT_EQ(Control<QRadioButton>(1098)->text(), "RS485 (TX3 RX3)");
  EXPECT_EQ(Control<QComboBox>(1031)->currentText(), "001:Fast Init.");
  EXPECT_EQ(Control<QComboBox>(1032)->currentText(), "3: Functional Addr.");
  EXPECT_EQ(Control<QPlainTextEdit>(1060)->toPlainText(), "81 ");
  EXPECT_EQ(Control<QLineEdit>(1061)->text(), "C1");
  EXPECT_FALSE(Enabled(1061));
  EXPECT_EQ(Control<QLineEdit>(1062)->text(), "66");
  EXPECT_EQ(Control<QLineEdit>(1011)->text(), "C1 33 F1 3E ");
  EXPECT_EQ(Control<QLineEdit>(1063)->text(), "23");
  EXPECT_EQ(Control<QLineEdit>(1012)->text(), "3000");
  EXPECT_EQ(Control<QLineEdit>(1163)->maxLength(), 3);

  ConnectBoard(0);
  Main().UpdateConsolesDeviceStatus();
  EXPECT_EQ(console_->windowTitle(), "SO14230(KWP2000)-- Device( 0 ) Connected");
  EXPECT_TRUE(Enabled(1014));
  for (int id : {1003, 1015, 1022}) EXPECT_FALSE(Enabled(id)) << id;

  // Pressing the button again brings the same window back.
  EXPECT_EQ(Open(), console_);
}

// Entry fields rewritten from their own handlers show their box once and are not re-entered.
TEST_F(Dialog14230Test, ClampedEntriesShowTheirBoxOnce) {
  console_ = Open();
  Control<QComboBox>(1030)->setCurrentIndex(11);
  EXPECT_TRUE(Enabled(1111));
  EXPECT_EQ(Control<QLineEdit>(1111)->text(), "239");
  boxes_->Clear();
  Control<QLineEdit>(1111)->setText("70000");
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"BRG 最大值为65535"});
  EXPECT_EQ(Control<QLineEdit>(1111)->text(), "65535");
  EXPECT_EQ(Control<QLineEdit>(1064)->text(), "38");
  EXPECT_EQ(console_->Logic().image.brg, 65535);

  boxes_->Clear();
  Control<QLineEdit>(1163)->setText("300");
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"MAX: 255x20ms!"});
  EXPECT_EQ(Control<QLineEdit>(1163)->text(), "255");

  // CARB: the format byte is checked when the field is left.
  Control<QComboBox>(1032)->setCurrentIndex(1);
  EXPECT_TRUE(Enabled(1061));
  EXPECT_FALSE(Enabled(1023));
  boxes_->Clear();
  Control<QLineEdit>(1061)->setText("C8");
  // The edit's own context menu leaves the field where it is: no check yet.
  QFocusEvent toMenu(QEvent::FocusOut, Qt::PopupFocusReason);
  QCoreApplication::sendEvent(Control(1061), &toMenu);
  EXPECT_TRUE(boxes_->Texts().empty());
  EXPECT_EQ(Control<QLineEdit>(1061)->text(), "C8");
  QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
  QCoreApplication::sendEvent(Control(1061), &focusOut);
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"CARB mode: bit7 bit6 must be 0b01"});
  EXPECT_EQ(Control<QLineEdit>(1061)->text(), "48");
}

// The header fields as the window shows them: without address information Target and Source
// read "-" (a text the program sets is shown as given, even in a hex edit) and come back with
// their values for the other types.
TEST_F(Dialog14230Test, HeaderFieldsFollowTheFrameType) {
  console_ = Open();
  Control<QComboBox>(1032)->setCurrentIndex(0);
  for (int id : {1056, 1058}) {
    EXPECT_EQ(Control<QLineEdit>(id)->text(), "-") << id;
    EXPECT_FALSE(Enabled(id)) << id;
  }
  EXPECT_EQ(Control<QLineEdit>(1061)->text(), "01");
  EXPECT_EQ(Control<QLineEdit>(1062)->text(), "82");

  Control<QComboBox>(1032)->setCurrentIndex(2);
  EXPECT_EQ(Control<QLineEdit>(1056)->text(), "33");
  EXPECT_EQ(Control<QLineEdit>(1058)->text(), "F1");
  EXPECT_TRUE(Enabled(1056));
  EXPECT_EQ(Control<QLineEdit>(1061)->text(), "81");
  EXPECT_EQ(console_->Logic().frame.target, 0x33);
}

// Through assistive technology alone (toggle actions, no clicks): K2 chosen is the pin selection
// downloaded, and the additional length byte ticked goes out in the frame, after a format byte
// without the length.
TEST_F(Dialog14230Test, PinsAndLengthByteChosenThroughAssistiveTechnologyReachTheChip) {
  ConnectBoard(0);
  console_ = Open();
  ASSERT_TRUE(ToggleByAccessibility(Control(1107)));  // "K2(TX2 RX2)"
  EXPECT_FALSE(Control<QRadioButton>(1106)->isChecked());
  ASSERT_TRUE(ToggleByAccessibility(Control(1023)));  // "additional length byte"
  EXPECT_EQ(Control<QLineEdit>(1061)->text(), "C0");

  std::vector<Bytes> expected = DefaultSetAndRunPackets();
  const auto pinsel = std::find(expected.begin(), expected.end(), R(0x2D, 0x00));
  ASSERT_NE(pinsel, expected.end());
  *pinsel = R(0x2D, 0x05);
  ASSERT_EQ(SetAndRun(expected.size()), expected);
  Click(1015);
  ASSERT_TRUE(PumpUntil([] { return !BusFrames().empty(); }));
  EXPECT_EQ(BusFrames()[0], (Bytes{0xC0, 0x33, 0xF1, 0x01, 0x81, 0x66}));
}

TEST_F(Dialog14230Test, RunSendMonitorStopAndSave) {
  ConnectBoard(0);
  console_ = Open();
  ASSERT_NE(console_, nullptr);

  // Set and Run: the engine reset, the download, the start packet, then the worker polls.
  const std::vector<Bytes> expected = DefaultSetAndRunPackets();
  ASSERT_EQ(SetAndRun(expected.size()), expected);
  EXPECT_TRUE(Main().TraceTimerActive());
  EXPECT_FALSE(Enabled(1014));
  for (int id : {1003, 1015, 1022}) EXPECT_TRUE(Enabled(id)) << id;

  // Two quick Sends while the engine reads busy: one frame goes out.
  emu::Board().MakeRegisterBusy(0x31, 0x80, 20);
  Click(1015);
  Click(1015);
  QTimer* tester = console_->Timers().Timer(kIso14230TesterPresentTimerId);
  EXPECT_TRUE(tester->isActive());
  EXPECT_EQ(tester->interval(), 3000);
  ASSERT_TRUE(PumpUntil([] { return g_TraceCount.load() >= 2; }));
  EXPECT_EQ(BusFrames(), (std::vector<Bytes>{{0xC1, 0x33, 0xF1, 0x81, 0x66}}));
  EXPECT_EQ(emu::Board().FifoFrames()[0].header, 0x0005);

  // The monitor: the sent frame in red, then the ECU's answer.
  ASSERT_TRUE(PumpUntil([this] { return Main().List()->rowCount() >= 2; }));
  const Bytes answer = emu::KLineEcuPeer::AnswerRequest({0xC1, 0x33, 0xF1, 0x81, 0x66});
  ASSERT_FALSE(answer.empty());
  const QString answerText = HexText(answer);
  EXPECT_EQ(Row(0)[1], "OUT");
  EXPECT_EQ(Row(0)[6], "C1 33 F1 81 66 ");
  EXPECT_EQ(Main().List()->item(0, 6)->foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(Row(1)[1], "IN");
  EXPECT_EQ(Row(1)[6], answerText);
  EXPECT_EQ(Row(1)[7], " CS:0") << "the chip's checksum check passes the ECU's answer";
  EXPECT_NE(Main().List()->item(1, 6)->foreground().color(), QColor(255, 0, 0));

  // Each Send restarts the tester-present period.
  ASSERT_TRUE(PumpUntil([tester] { return tester->remainingTime() < 2800; }));
  Click(1015);
  EXPECT_GT(tester->remainingTime(), 2850);
  // With a short period the tester-present frame itself goes out.
  Control<QLineEdit>(1012)->setText("200");
  ASSERT_TRUE(PumpUntil([] { return g_SendFrameRequest.load() == 0; }));
  Click(1015);
  const Bytes testerFrame{0xC1, 0x33, 0xF1, 0x3E, 0x23};
  ASSERT_TRUE(PumpUntil([&] {
    const auto frames = BusFrames();
    return std::find(frames.begin(), frames.end(), testerFrame) != frames.end();
  }));
  ASSERT_TRUE(PumpUntil([] { return g_SendFrameRequest.load() == 0; }));

  // Exit and Close are refused while running.
  boxes_->Clear();
  Click(2);
  console_->close();
  EXPECT_TRUE(console_->isVisible());
  const auto calls = boxes_->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, "VQ2640 is Running，Please Stop VQ2640");
  EXPECT_EQ(calls[0].caption, "请先停止");
  EXPECT_EQ(calls[1].caption, "Please Stop VQ2640");

  // Stop: the worker sends one stop packet; the timers stop.
  Control<QCheckBox>(1021)->click();  // loop on: the loop timer runs too
  Click(1015);
  EXPECT_TRUE(console_->Timers().IsRunning(kLoopTimerId));
  emu::Board().ClearLog();
  Click(1003);
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  EXPECT_EQ(PacketsOf(0xB2).size(), 1u);
  EXPECT_FALSE(console_->Timers().IsRunning(kIso14230TesterPresentTimerId));
  EXPECT_FALSE(console_->Timers().IsRunning(kLoopTimerId));
  EXPECT_TRUE(Enabled(1014));
  for (int id : {1003, 1015, 1022}) EXPECT_FALSE(Enabled(id)) << id;

  // Save to File, empty the monitor, open the file: the same records and rows.
  ASSERT_TRUE(PumpUntil([this] { return Main().List()->rowCount() == g_TraceCount.load(); }));
  const int32_t count = g_TraceCount.load();
  ASSERT_GE(count, 4);
  std::vector<MessageRecord> saved(static_cast<size_t>(count));
  std::vector<QStringList> rows;
  for (int32_t row = 0; row < count; ++row) {
    saved[static_cast<size_t>(row)] = g_TraceRecords[TraceRowToIndex(row)];
    rows.push_back(Row(row));
  }
  QTemporaryDir dir;
  const std::string path = QDir(dir.path()).filePath(QStringLiteral("traffic.rec")).toStdString();
  chooser_.QueueSave(path, RecordFileType::kRecord);
  frame_->OnSaveRecords();
  frame_->OnEmptyRecords();
  EXPECT_EQ(Main().List()->rowCount(), 0);
  chooser_.QueueOpen(path);
  frame_->OnOpenRecords();
  ASSERT_EQ(g_TraceCount.load(), count);
  for (int32_t row = 0; row < count; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(std::memcmp(&g_TraceRecords[TraceRowToIndex(row)], &saved[static_cast<size_t>(row)],
                          sizeof(MessageRecord)),
              0);
    EXPECT_EQ(Row(row), rows[static_cast<size_t>(row)]);
  }

  // Stopped, Exit closes the console and gives the main dialog's buttons back.
  Click(2);
  EXPECT_FALSE(console_->isVisible());
  EXPECT_TRUE(Main().Button(1003)->isEnabled());
}

// A worker that ends by itself (K-line protection) takes the console's timers with it: the main
// dialog's list timer notices, the timers stop and the buttons follow.
TEST_F(Dialog14230Test, WorkerEndingByItselfStopsTheTimers) {
  ConnectBoard(0);
  console_ = Open();
  Click(1014);
  ASSERT_EQ(g_ProtocolRunning.load(), 1);
  Control<QCheckBox>(1021)->click();
  Click(1015);
  ASSERT_TRUE(console_->Timers().IsRunning(kLoopTimerId));

  boxes_->Clear();
  emu::Board().TripProtection();
  ASSERT_TRUE(PumpUntil([] { return g_ProtocolRunning.load() == 0; }));
  ASSERT_TRUE(PumpUntil([this] { return !Main().TraceTimerActive(); }));
  EXPECT_FALSE(console_->Timers().IsRunning(kLoopTimerId));
  EXPECT_FALSE(console_->Timers().IsRunning(kIso14230TesterPresentTimerId));
  EXPECT_TRUE(Enabled(1014));
  EXPECT_FALSE(Enabled(1015));
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"VQ2640 K Line overload!"});

  // A late tick queues nothing while no worker runs.
  g_SendFrameRequest.store(0);
  console_->Apply(console_->Logic().OnTimer(kLoopTimerId));  // what a tick does
  EXPECT_EQ(g_SendFrameRequest.load(), 0);
}

// Every number the console's logic and panel answer with names a control of this window: the
// first show, the timer stop, and an event of each kind on every numbered control.
TEST_F(Dialog14230Test, EveryUpdateNamesControlsOfTheWindow) {
  console_ = Open();
  ASSERT_NE(console_, nullptr);
  ExpectEveryUpdateNamesControlsOfTheWindow(console_->Logic());
}

}  // namespace
}  // namespace vq::test
