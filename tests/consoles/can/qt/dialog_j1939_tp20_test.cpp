// The J1939 and TP2.0 consoles end to end: the frame window and its main dialog on the emulated
// board as the program finds it (its start packet puts the bus of the downloaded protocol on the
// CAN engine), each console opened from its button, Set and Run, the emulated node's answers in
// the monitor, Stop, and the failures of Start.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPushButton>
#include <QTableWidget>

#include <cstring>
#include <functional>
#include <memory>

#include "app/qt/list_message.h"
#include "consoles/can/qt/dialog_j1939.h"
#include "consoles/can/qt/dialog_tp20.h"
#include "tests/consoles/can/qt/can_window_fixture.h"
#include "usb/emulated/default_peers.h"

namespace vq::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The board as the program finds it: its start packet puts the downloaded protocol's bus on the
// CAN engine.
class CanConsoleWindowTest : public CanWindowTest<ConsoleDialog> {
 protected:
  void PrepareBoard() override {
    CanWindowTest::PrepareBoard();
    emu::Board().SetPeer(emu::MakeDefaultPeer());
  }

  void Type(int id, const char* text) { Control<QLineEdit>(id)->setText(QString::fromUtf8(text)); }
  // Every numbered control has an accessible name; the window fits a 1366 x 768 screen.
  void ExpectNamedAndFitting() {
    for (QWidget* w : console_->findChildren<QWidget*>()) {
      bool number = false;
      w->objectName().toInt(&number);
      if (number) {
        EXPECT_FALSE(AnnouncedName(w).empty()) << w->objectName().toStdString();
      }
    }
    const QSize size = console_->sizeHint();
    EXPECT_LE(size.height(), 720);
    EXPECT_LE(size.width(), 1366);
  }
};

// ---- J1939 ----------------------------------------------------------------------------------------

class DialogJ1939Test : public CanConsoleWindowTest {
 protected:
  CDialogJ1939* Open() { return qobject_cast<CDialogJ1939*>(CanConsoleWindowTest::Open(1009)); }
};

TEST_F(DialogJ1939Test, ControlsDefaultsAndSize) {
  ASSERT_NE(Open(), nullptr);
  EXPECT_TRUE(console_->isVisible());
  EXPECT_EQ(console_->windowTitle(), "J1939 -- No device Connected");
  for (int id : {1014, 1003, 1015, 1016}) EXPECT_FALSE(Enabled(id)) << id;
  ExpectNamedAndFitting();
  // The controller groups are shown, fixed at 250 kbit/s and PTYPE J1939.
  EXPECT_EQ(Control<QComboBox>(1030)->currentText(), "250  KBPS");
  EXPECT_EQ(Control<QComboBox>(1035)->currentText(), "010 J1939");
  for (int id : {1030, 1035, 1088, 1089, 1096, 1010, 1051, 1099, 1113}) EXPECT_FALSE(Enabled(id)) << id;
  for (int id : {1058, 1143, 1052, 1011, 1012}) EXPECT_TRUE(Enabled(id)) << id;
  EXPECT_EQ(Control<QLineEdit>(1058)->text(), "0000F900");
  EXPECT_EQ(Control<QLineEdit>(1055)->text(), "18EA00F9");
  EXPECT_EQ(Control<QLabel>(1247)->text(), "0x00EA00 ( 59904 )");
  EXPECT_EQ(Control<QLineEdit>(1132)->text(), "10 17 00 04 FF E3 FE 00 ");
  EXPECT_TRUE(Control<QPlainTextEdit>(1112)->toPlainText().startsWith("00 01 02 03 04 05 06 \n07 "));
  EXPECT_EQ(Control<QPlainTextEdit>(1112)->verticalScrollBar()->value(), 0);  // opens at its first bytes

  // The identifier with its reserved bit, the clamp boxes shown once.
  Type(1055, "1FFFFFFF");
  EXPECT_EQ(Control<QLabel>(1240)->text(), "PDU2");
  EXPECT_EQ(Control<QLabel>(1245)->text(), "--");
  boxes_->Clear();
  Type(1249, "300");
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"BSIZE Maximum: 255"});
  EXPECT_EQ(Control<QLineEdit>(1249)->text(), "255");
  Control<QCheckBox>(1017)->click();
  EXPECT_EQ(Control<QLineEdit>(1122)->text(), "FF");
  EXPECT_FALSE(Enabled(1122));
  EXPECT_EQ(Control<QLineEdit>(1124)->text(), "1CEBFFF9");
  Control<QCheckBox>(1017)->click();
  EXPECT_TRUE(Enabled(1122));

  // Send while stopped: the plug-in box even with a device.
  ConnectBoard(0);
  Main().UpdateConsolesDeviceStatus();
  EXPECT_EQ(console_->windowTitle(), "J1939 -- Device( 0 ) Connected");
  EXPECT_TRUE(Enabled(1014));
  const UiUpdate refused = static_cast<CDialogJ1939*>(console_)->Logic().OnButton(1015);
  EXPECT_EQ(refused.BoxTexts(), std::vector<std::string>{kPlugInDeviceText});
  EXPECT_EQ(g_SendFrameRequest.load(), 0);
  EXPECT_EQ(Open(), console_);
}

// Through assistive technology: the identifier's fields are read by their values, each labelled
// by its caption, also after the identifier changed; the BAM box ticked that way addresses the
// transfer to everyone as a click does.
TEST_F(DialogJ1939Test, AssistiveTechnologyReadsTheIdentifierFieldsAndTicksBam) {
  ASSERT_NE(Open(), nullptr);
  const struct {
    int id;
    const char* caption;
    const char* value;
  } kDefaults[] = {{j1939_ids::kPduFormat, "PDU Fmt:", "PDU1"}, {j1939_ids::kPriority, "Priority:", "6"},
                   {j1939_ids::kDp, "DP:", "0"},                {j1939_ids::kPf, "PF:", "0xEA"},
                   {j1939_ids::kGe, "GE:", "--"},               {j1939_ids::kDa, "DA:", "0x00"},
                   {j1939_ids::kSa, "SA:", "0xF9"},             {j1939_ids::kPgn, "PGN:", "0x00EA00 ( 59904 )"}};
  auto expectDefaults = [&] {
    for (const auto& field : kDefaults) {
      EXPECT_EQ(AnnouncedName(Control(field.id)), field.value) << field.caption;
      EXPECT_EQ(LabelledBy(Control(field.id)).front(), field.caption);
    }
  };
  expectDefaults();
  Type(1055, "1FFFFFFF");
  EXPECT_EQ(AnnouncedName(Control(j1939_ids::kPduFormat)), "PDU2");
  EXPECT_EQ(AnnouncedName(Control(j1939_ids::kPgn)), "0x01FFFF ( 131071 )");
  Type(1055, "18EA00F9");
  expectDefaults();

  ASSERT_TRUE(ToggleByAccessibility(Control(j1939_ids::kBam)));
  EXPECT_EQ(Control<QLineEdit>(1122)->text(), "FF");
  EXPECT_FALSE(Enabled(1122));
  EXPECT_EQ(Control<QLineEdit>(1124)->text(), "1CEBFFF9");
  ASSERT_TRUE(ToggleByAccessibility(Control(j1939_ids::kBam)));
  EXPECT_TRUE(Enabled(1122));
}

TEST_F(DialogJ1939Test, RequestsAnsweredByBamAndRtsCtsReachTheMonitor) {
  ConnectBoard(0);
  ASSERT_NE(Open(), nullptr);
  emu::Board().ClearLog();
  Click(1014);
  ASSERT_EQ(g_ProtocolRunning.load(), 1);
  EXPECT_EQ(PacketsOf(0xB1), (std::vector<Bytes>{{0xB1, 0x00, 0x01, 0x00}}));
  EXPECT_FALSE(Enabled(1014));
  for (int id : {1003, 1015, 1016}) EXPECT_TRUE(Enabled(id)) << id;

  // A global request for the VIN: a BAM and three TP.DT frames to everyone.
  Type(1055, "18EAFFF9");
  Type(1060, "EC FE 00");
  Click(1015);
  ASSERT_TRUE(PumpUntil([] { return CountIf([](const Seen& s) { return s.id == 0x1CEBFF00; }) == 3; }));
  EXPECT_EQ(CountIf([](const Seen& s) { return s.direction == 0 && s.id == 0x18EAFFF9; }), 1u);
  EXPECT_EQ(CountIf([](const Seen& s) { return s.direction == 1 && s.id == 0x1CECFF00 && s.data[0] == 0x20; }), 1u);
  std::string vin;
  for (const Seen& s : Trace()) {
    if (s.id == 0x1CEBFF00) vin.append(s.data.begin() + 1, s.data.end());
  }
  EXPECT_EQ(vin.substr(0, 17), "WVQ2640EMU0000001");
  ASSERT_TRUE(PumpUntil([this] { return Main().List()->rowCount() >= 5; }));

  // The same request addressed to the node: RTS, our CTS, the data, our EndOfMsgAck.
  ASSERT_TRUE(PumpUntil([] { return g_SendFrameRequest.load() == 0; }));
  Type(1055, "18EA00F9");
  Click(1015);
  ASSERT_TRUE(PumpUntil([] { return CountIf([](const Seen& s) { return s.id == 0x1CEC00F9 && s.data[0] == 0x13; }) == 1; }));
  EXPECT_EQ(CountIf([](const Seen& s) { return s.id == 0x1CECF900 && s.data[0] == 0x10; }), 1u);
  EXPECT_EQ(CountIf([](const Seen& s) { return s.id == 0x1CEC00F9 && s.data[0] == 0x11; }), 1u);
  EXPECT_EQ(CountIf([](const Seen& s) { return s.id == 0x1CEBF900; }), 3u);

  // Our own RTS transfer: the node's CTS and EndOfMsgAck come back.
  Click(1016);
  ASSERT_TRUE(PumpUntil([] { return CountIf([](const Seen& s) { return s.id == 0x1CECF900 && s.data[0] == 0x13; }) == 1; }));
  EXPECT_EQ(CountIf([](const Seen& s) { return s.direction == 0 && s.id == 0x1CEC00F9 && s.data[0] == 0x10; }), 1u);
  EXPECT_EQ(CountIf([](const Seen& s) { return s.id == 0x1CECF900 && s.data[0] == 0x11; }), 1u);

  emu::Board().ClearLog();
  Click(1003);
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  EXPECT_EQ(PacketsOf(0xB2).size(), 1u);
  EXPECT_TRUE(Enabled(1014));
}

TEST_F(DialogJ1939Test, FailedDownloadOrStartPacketStartsNothing) {
  ConnectBoard(0);
  ASSERT_NE(Open(), nullptr);
  for (int failing : {18, 39}) {  // R 0x68, the start packet
    SCOPED_TRACE(failing);
    emu::Board().ClearLog();
    boxes_->Clear();
    emu::Board().FailWrite(failing, emu::FaultKind::kFailAtOnce);
    Click(1014);
    EXPECT_EQ(g_ProtocolRunning.load(), 0);
    ASSERT_EQ(boxes_->Calls().size(), 1u);
    EXPECT_EQ(boxes_->Calls()[0].text, "Device Error!");
    EXPECT_EQ(boxes_->Calls()[0].caption, "Error");
    EXPECT_EQ(emu::Board().WrittenCount(), static_cast<size_t>(failing - 1));
    EXPECT_TRUE(Enabled(1014));
  }
}

// ---- TP2.0 ----------------------------------------------------------------------------------------

class DialogTp20Test : public CanConsoleWindowTest {
 protected:
  CDialogTP20* Open() { return qobject_cast<CDialogTP20*>(CanConsoleWindowTest::Open(1010)); }
};

TEST_F(DialogTp20Test, ControlsDefaultsAndSize) {
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(console_->windowTitle(), "CAN TP2.0 -- No device Connected");
  for (int id : {1014, 1003, 1015, 1016, 1223}) EXPECT_FALSE(Enabled(id)) << id;
  ExpectNamedAndFitting();
  EXPECT_EQ(Control<QComboBox>(1030)->currentText(), "500  KBPS");
  EXPECT_EQ(Control<QComboBox>(1035)->currentText(), "011 TP2.0");
  for (int id : {1030, 1035, 1104, 1105, 1058, 1143}) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_EQ(console_->findChild<QWidget*>(QStringLiteral("1012")), nullptr) << "no OP0E/OP1E";
  EXPECT_EQ(Control<QLineEdit>(1099)->text(), "300");
  EXPECT_EQ(Control<QLineEdit>(1100)->text(), "21F");
  EXPECT_EQ(Control<QLineEdit>(1055)->text(), "32E");
  EXPECT_EQ(Control<QLineEdit>(1171)->text(), "234");
  EXPECT_TRUE(Control<QCheckBox>(1020)->isChecked());
  EXPECT_EQ(Control<QLineEdit>(1167)->text(), "800");

  Click(1239);  // "Set as ECU(0x1F)"
  EXPECT_EQ(Control<QLineEdit>(1055)->text(), "300");
  EXPECT_EQ(Control<QLineEdit>(1118)->text(), "300");
  EXPECT_EQ(Control<QLineEdit>(1099)->text(), "32E");
  EXPECT_EQ(Control<QLineEdit>(1100)->text(), "200");
  Click(1222);  // "Set for Diagnostic"
  EXPECT_EQ(Control<QLineEdit>(1055)->text(), "32E");
  boxes_->Clear();
  Type(1229, "16");
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"BSIZ Range: 0-15"});
  EXPECT_EQ(Control<QLineEdit>(1229)->text(), "15");

  // A ninth byte typed with blanks is refused with the box, and every frame's data edit shows its
  // eight bytes as the console writes them, the last blank included.
  for (int id : {1060, 1235, 1238, 1121, 1120}) {
    SCOPED_TRACE(id);
    boxes_->Clear();
    Type(id, "10 00 02 1A 9B 01 02 03 04");
    EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"DLC: 1 to 8 bytes !"});
    EXPECT_EQ(Control<QLineEdit>(id)->text().toStdString(), "10 00 02 1A 9B 01 02 03 ");
  }
}

TEST_F(DialogTp20Test, ChannelSetUpAndOneExchangeWithTheEcu) {
  ConnectBoard(0);
  ASSERT_NE(Open(), nullptr);
  Click(1014);
  ASSERT_EQ(g_ProtocolRunning.load(), 1);
  EXPECT_TRUE(console_->Timers().IsRunning(kTp20TesterPresentTimerId));
  for (int id : {1003, 1015, 1016, 1223}) EXPECT_TRUE(Enabled(id)) << id;

  // The channel: our set-up (logged by the worker), the ECU's answer, the chip's parameters and
  // the ECU's.
  Click(1223);
  ASSERT_TRUE(PumpUntil([] { return CountIf([](const Seen& s) { return s.id == 0x300 && s.data[0] == 0xA1; }) >= 1; }));
  EXPECT_EQ(CountIf([](const Seen& s) { return s.direction == 0 && s.id == 0x200; }), 1u);
  EXPECT_EQ(CountIf([](const Seen& s) {
              return s.direction == 1 && s.id == 0x21F && s.data == Bytes{0x00, 0xD0, 0x00, 0x03, 0x2E, 0x03, 0x01};
            }),
            1u);
  EXPECT_GE(CountIf([](const Seen& s) { return s.id == 0x32E && s.data[0] == 0xA0; }), 1u);

  // One request: ECU identification, acknowledged, answered in four frames, acknowledged by us.
  ASSERT_TRUE(PumpUntil([] { return g_SendFrameRequest.load() == 0; }));
  Click(1015);
  ASSERT_TRUE(PumpUntil([] { return CountIf([](const Seen& s) { return s.id == 0x300 && s.data[0] == 0x13; }) == 1; }));
  EXPECT_EQ(CountIf([](const Seen& s) { return s.direction == 0 && s.id == 0x32E && s.data[0] == 0x10; }), 1u);
  EXPECT_EQ(CountIf([](const Seen& s) { return s.id == 0x300 && s.data == Bytes{0xB1}; }), 1u);
  EXPECT_EQ(CountIf([](const Seen& s) { return s.id == 0x300 && s.data[0] == 0x20 && s.data[3] == 0x5A; }), 1u);
  ASSERT_TRUE(PumpUntil([] { return CountIf([](const Seen& s) { return s.id == 0x32E && s.data == Bytes{0xB4}; }) == 1; }));
  ASSERT_TRUE(PumpUntil([this] { return Main().List()->rowCount() >= 9; }));

  emu::Board().ClearLog();
  Click(1003);
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  EXPECT_EQ(PacketsOf(0xB2).size(), 1u);
  EXPECT_FALSE(console_->Timers().IsRunning(kTp20TesterPresentTimerId));
}

TEST_F(DialogTp20Test, TesterPresentSendsTheChannelTest) {
  ConnectBoard(0);
  ASSERT_NE(Open(), nullptr);
  Type(1167, "100");
  Click(1014);
  ASSERT_TRUE(PumpUntil([] { return CountIf([](const Seen& s) { return s.direction == 0 && s.data == Bytes{0xA3}; }) >= 2; }));
  // The ECU answers each with its parameters.
  ASSERT_TRUE(PumpUntil([] { return CountIf([](const Seen& s) { return s.id == 0x300 && s.data[0] == 0xA1; }) >= 2; }));
  Control<QCheckBox>(1020)->click();
  EXPECT_FALSE(console_->Timers().IsRunning(kTp20TesterPresentTimerId));
  Click(1003);
}

// A worker that ends by itself takes the tester-present timer with it.
TEST_F(DialogTp20Test, WorkerEndingByItselfStopsTheTesterPresentTimer) {
  ConnectBoard(0);
  ASSERT_NE(Open(), nullptr);
  Click(1014);
  ASSERT_TRUE(console_->Timers().IsRunning(kTp20TesterPresentTimerId));
  boxes_->Clear();
  emu::Board().TripProtection();
  ASSERT_TRUE(PumpUntil([] { return g_ProtocolRunning.load() == 0; }));
  ASSERT_TRUE(PumpUntil([this] { return !Main().TraceTimerActive(); }));
  EXPECT_FALSE(console_->Timers().IsRunning(kTp20TesterPresentTimerId));
  EXPECT_TRUE(Enabled(1014));
  EXPECT_FALSE(Enabled(1223));
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"VQ2640 K Protection!"});
}

TEST_F(DialogTp20Test, FailedStartPacketIsReported) {
  ConnectBoard(0);
  ASSERT_NE(Open(), nullptr);
  emu::Board().ClearLog();
  emu::Board().FailWrite(37, emu::FaultKind::kFailAtOnce);  // after 36 download packets
  Click(1014);
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  ASSERT_EQ(boxes_->Calls().size(), 1u);
  EXPECT_EQ(boxes_->Calls()[0].text, "Device Error !");
  EXPECT_EQ(boxes_->Calls()[0].caption, "ERROR");
  EXPECT_TRUE(PacketsOf(0xB1).empty());
}

}  // namespace
}  // namespace vq::test
