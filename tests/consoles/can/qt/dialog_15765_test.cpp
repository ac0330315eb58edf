// The ISO 15765 console end to end: the frame window and its main dialog on the emulated board with
// its CAN engine and OBD ECU, the console opened from its button, Set and Run, a single-frame
// request and the ECU's answer in the monitor, a long transfer with its flow control and
// consecutive frames, the VIN as a multi-frame answer, Stop, and the failures of Start.
#include <QAccessible>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/qt/list_message.h"
#include "consoles/can/can_registers.h"
#include "consoles/can/qt/can_consoles.h"
#include "consoles/can/qt/dialog_15765.h"
#include "app/qt/qt_console_timers.h"
#include "tests/consoles/can/qt/can_window_fixture.h"
#include "tests/consoles/can/can_packets.h"
#include "usb/emulated/can_ecu_peer.h"
#include "usb/emulated/can_engine.h"
#include "usb/emulated/default_peers.h"

namespace vq::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Set and Run with the console's defaults: the download, then the start packet.
std::vector<Bytes> DefaultSetAndRunPackets() {
  std::vector<Bytes> packets = Iso15765DefaultDownloadPackets();
  packets.push_back({0xB1, 0x00, 0x01, 0x00});
  return packets;
}

class Dialog15765Test : public CanWindowTest<CDialog15765> {
 protected:
  // The CAN engine with the OBD ECU on its bus.
  void PrepareBoard() override {
    CanWindowTest::PrepareBoard();
    engine_ = std::make_shared<emu::CanEngine>();
    ecu_ = std::make_shared<emu::ObdEcuNode>();
    engine_->AddNode(ecu_);
    emu::Board().SetPeer(engine_);
  }
  CDialog15765* Open() { return CanWindowTest::Open(1006); }

  std::shared_ptr<emu::CanEngine> engine_;
  std::shared_ptr<emu::ObdEcuNode> ecu_;
};

TEST_F(Dialog15765Test, ControlsCaptionsDefaultsAndSize) {
  console_ = Open();
  ASSERT_NE(console_, nullptr);
  EXPECT_TRUE(console_->isVisible());
  EXPECT_EQ(console_->windowTitle(), "CAN --No device Connected");
  for (int id : {1014, 1003, 1015, 1016, 1271}) EXPECT_FALSE(Enabled(id)) << id;

  for (int id : {1052, 1054, 1067, 1070, 1073, 1078, 1084, 1093, 1152, 1039, 1042, 1045, 1048, 1076, 1082, 1091,
                 1037, 1040, 1043, 1046, 1049, 1077, 1083, 1092, 1038, 1041, 1044, 1047, 1050, 1079, 1085, 1094,
                 1145, 1148, 1151, 1011, 1012, 1013, 1101, 1096, 1010, 1051, 1087, 1088, 1089, 1030, 1031, 1033,
                 1034, 1032, 1056, 1058, 1062, 1065, 1068, 1071, 1074, 1080, 1086, 1099, 1100, 1106, 1107, 1108,
                 1109, 1110, 1111, 1143, 1146, 1149, 1113, 1114, 1115, 1103, 1028, 1102, 1014, 1003, 1015, 1016,
                 1271, 1104, 1105, 1055, 1059, 1060, 1035, 1017, 1018, 1019, 1036, 1154, 1155, 1156, 1063, 1066,
                 1157, 1159, 1158, 1160, 1163, 1164, 1165, 1166, 1116, 1117, 1072, 1095, 1075, 1097, 1167, 1168,
                 1161, 1162, 1081, 1098, 1118, 1119, 1170, 1169, 1172, 1120, 1171, 1112, 1057, 1061, 1173, 2}) {
    QWidget* control = Control(id);
    ASSERT_NE(control, nullptr) << id;
    EXPECT_FALSE(AnnouncedName(control).empty()) << id << " " << control->metaObject()->className();
  }
  EXPECT_EQ(Control<QComboBox>(1030)->count(), 12);
  EXPECT_EQ(Control<QComboBox>(1030)->currentText(), "500  KBPS");
  EXPECT_EQ(Control<QComboBox>(1030)->itemText(4), "125  KBPS");
  EXPECT_FALSE(Enabled(1056));
  EXPECT_EQ(Control<QLineEdit>(1099)->text(), "7E8");
  EXPECT_EQ(Control<QLineEdit>(1058)->text(), "1FA00000");
  EXPECT_EQ(Control<QComboBox>(1037)->currentText(), "0");
  EXPECT_EQ(Control<QComboBox>(1043)->currentText(), "1");
  EXPECT_EQ(Control<QComboBox>(1046)->currentText(), "None");
  EXPECT_EQ(Control<QComboBox>(1038)->currentText(), "FIFO");
  EXPECT_EQ(Control<QComboBox>(1035)->currentText(), "000 ISO15765 STD ADDR");
  EXPECT_EQ(Control<QLineEdit>(1055)->text(), "7DF");
  EXPECT_EQ(Control<QLineEdit>(1060)->text(), "02 01 00 ");
  EXPECT_EQ(Control<QLineEdit>(1171)->text(), "258");
  EXPECT_EQ(Control<QLineEdit>(1170)->text(), "-");
  EXPECT_FALSE(Enabled(1167));
  EXPECT_TRUE(Control<QRadioButton>(1116)->isChecked());
  EXPECT_TRUE(Control<QRadioButton>(1087)->isChecked());
  EXPECT_TRUE(Control<QRadioButton>(1101)->isChecked());
  EXPECT_TRUE(Control<QPlainTextEdit>(1112)->toPlainText().startsWith("06 07 08 "));

  // It fits a 1366 x 768 screen.
  const QSize size = console_->sizeHint();
  EXPECT_LE(size.height(), 720);
  EXPECT_LE(size.width(), 1366);

  // The 29-bit set shows eight-digit identifiers.
  Click(1102);
  EXPECT_EQ(Control<QLineEdit>(1055)->text(), "18DB33F1");
  EXPECT_EQ(Control<QLineEdit>(1072)->text(), "18DA10F1");
  EXPECT_EQ(Control<QLineEdit>(1057)->text(), "18DB33F1");
  EXPECT_TRUE(Control<QRadioButton>(1117)->isChecked());
  Click(1028);
  EXPECT_EQ(Control<QLineEdit>(1072)->text(), "7E0");
  // Under 11-bit addressing an identifier keeps three characters.
  Control<QLineEdit>(1072)->setText("7E12");
  EXPECT_EQ(Control<QLineEdit>(1072)->text(), "7E1");
  EXPECT_EQ(console_->Logic().fc[0].Identifier(), 0x7E1u);

  // "User-defined" lets the timing be changed; BRP wraps with its box, shown once.
  Control<QComboBox>(1030)->setCurrentIndex(11);
  EXPECT_TRUE(Enabled(1056));
  boxes_->Clear();
  Control<QLineEdit>(1056)->setText("99");
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"BRP Max Value = 63"});
  EXPECT_EQ(Control<QLineEdit>(1056)->text(), "35");
  EXPECT_EQ(console_->Logic().image.Brp(), 35);
  Control<QComboBox>(1030)->setCurrentIndex(1);
  EXPECT_FALSE(Enabled(1056));

  ConnectBoard(0);
  Main().UpdateConsolesDeviceStatus();
  EXPECT_EQ(console_->windowTitle(), "CAN -- Device( 0 ) Connected");
  EXPECT_TRUE(Enabled(1014));
  EXPECT_EQ(Open(), console_);
}

// The ready-made settings check the addressing radio they need without a word back, from it nor
// from the radio it unchecks; the radio chosen through assistive technology counts as a click.
TEST_F(Dialog15765Test, ReadyMadeSettingsAndAssistiveTechnologyChooseTheAddressing) {
  ASSERT_NE(Open(), nullptr);
  std::vector<std::pair<std::string, std::unique_ptr<QSignalSpy>>> spies;
  for (QAbstractButton* button : console_->findChildren<QAbstractButton*>()) {
    if (!button->isCheckable()) continue;
    spies.emplace_back(button->objectName().toStdString(),
                       std::make_unique<QSignalSpy>(button, &QAbstractButton::toggled));
  }
  ASSERT_TRUE(Control<QRadioButton>(iso15765_ids::kAddr11)->isChecked());
  Click(iso15765_ids::kObd29);
  EXPECT_TRUE(Control<QRadioButton>(iso15765_ids::kAddr29)->isChecked());
  EXPECT_FALSE(Control<QRadioButton>(iso15765_ids::kAddr11)->isChecked());
  EXPECT_EQ(console_->Logic().fcAddressing, 1);
  Click(iso15765_ids::kObd11);
  EXPECT_TRUE(Control<QRadioButton>(iso15765_ids::kAddr11)->isChecked());
  EXPECT_EQ(console_->Logic().fcAddressing, 0);
  for (const auto& [name, spy] : spies) EXPECT_EQ(spy->count(), 0) << name;

  const QString fcId = Control<QLineEdit>(iso15765_ids::kFcId[0])->text();
  ASSERT_TRUE(ToggleByAccessibility(Control(iso15765_ids::kAddr29)));
  EXPECT_EQ(console_->Logic().fcAddressing, 1);
  EXPECT_NE(Control<QLineEdit>(iso15765_ids::kFcId[0])->text(), fcId);
}

TEST_F(Dialog15765Test, RunRequestLongTransferVinAndStop) {
  ConnectBoard(0);
  console_ = Open();
  ASSERT_NE(console_, nullptr);

  // Set and Run: the exact download, then the start packet; the worker polls.
  const std::vector<Bytes> expected = DefaultSetAndRunPackets();
  ASSERT_EQ(SetAndRun(expected.size()), expected);
  EXPECT_TRUE(Main().TraceTimerActive());
  EXPECT_FALSE(Enabled(1014));
  for (int id : {1003, 1015, 1016, 1271}) EXPECT_TRUE(Enabled(id)) << id;

  // A single-frame request (01 00) and the ECU's answer, in the monitor.
  Click(1015);
  ASSERT_TRUE(PumpUntil([this] {
    return CountIf([](const Seen& s) { return s.direction == 1 && s.id == 0x7E8; }) >= 1;
  }));
  std::vector<Seen> trace = Trace();
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[0].direction, 0);
  EXPECT_EQ(trace[0].id, 0x7DFu);
  EXPECT_EQ(trace[0].data, (Bytes{0x02, 0x01, 0x00}));
  EXPECT_EQ(trace[1].data, (Bytes{0x06, 0x41, 0x00, 0x18, 0x1A, 0x80, 0x00, 0x55}));
  ASSERT_TRUE(PumpUntil([this] { return Main().List()->rowCount() >= 2; }));
  EXPECT_EQ(Main().List()->item(1, 1)->text(), "IN");
  EXPECT_TRUE(Main().List()->item(1, 6)->text().contains("7E8")) << Main().List()->item(1, 6)->text().toStdString();
  EXPECT_TRUE(Main().List()->item(1, 6)->text().contains("06 41 00 18 1A 80 00 55"));

  // The long transfer: FF (logged by the worker), the ECU's flow control every 8 frames, and
  // 36 consecutive frames carrying the 252 buffer bytes.
  Click(1016);
  ASSERT_TRUE(PumpUntil([this] { return ecu_->Requests().size() >= 2; }));
  ASSERT_TRUE(PumpUntil([this] {
    return CountIf([](const Seen& s) { return s.id == 0x7E0 && (s.data[0] >> 4) == 2; }) == 36;
  }));
  EXPECT_EQ(CountIf([](const Seen& s) { return s.direction == 0 && s.id == 0x7E0 && s.data[0] == 0x11; }), 1u);
  EXPECT_EQ(CountIf([](const Seen& s) { return s.direction == 1 && s.id == 0x7E8 && s.data[0] == 0x30; }), 5u);
  EXPECT_EQ(ecu_->Requests()[1].size(), 258u);
  EXPECT_EQ(ecu_->Requests()[1][6], 0x06) << "the buffer follows the First Frame's six bytes";
  EXPECT_EQ(emu::Board().Register(0x2A) & 1, 0);

  // The VIN: First Frame, the chip's flow control from CTXB6, two consecutive frames.
  ASSERT_TRUE(PumpUntil([] { return g_SendFrameRequest.load() == 0; }));
  Control<QLineEdit>(1060)->setText("02 09 02");
  Click(1015);
  ASSERT_TRUE(PumpUntil([this] {
    return CountIf([](const Seen& s) { return s.id == 0x7E8 && s.data[0] == 0x22; }) == 1;
  }));
  std::string vin;
  for (const Seen& s : Trace()) {
    if (s.id != 0x7E8) continue;
    if (s.data[0] == 0x10) vin.assign(s.data.begin() + 5, s.data.end());
    if (s.data[0] == 0x21 || s.data[0] == 0x22) vin.append(s.data.begin() + 1, s.data.end());
  }
  EXPECT_EQ(vin, emu::ObdEcuNode::kDefaultVin);
  EXPECT_EQ(CountIf([](const Seen& s) { return s.id == 0x7E0 && s.data[0] == 0x30; }), 1u);

  // Stop: one stop packet; the tester-present button reads "Start Wakeup" and waits. Assistive
  // technology announces the button by what it reads.
  EXPECT_EQ(AnnouncedName(Control(1271)), "Start WakeMsg");
  Click(1271);
  EXPECT_TRUE(console_->Timers().IsRunning(kWakeTimerId));
  EXPECT_EQ(AnnouncedName(Control(1271)), "Stop WakeMsg");
  emu::Board().ClearLog();
  Click(1003);
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  EXPECT_EQ(PacketsOf(0xB2).size(), 1u);
  EXPECT_FALSE(console_->Timers().IsRunning(kWakeTimerId));
  EXPECT_EQ(Control<QPushButton>(1271)->text(), "Start Wakeup");
  EXPECT_EQ(AnnouncedName(Control(1271)), "Start Wakeup");
  EXPECT_FALSE(Enabled(1271));
  EXPECT_TRUE(Enabled(1014));
}

// A worker that ends by itself takes the tester-present timer with it: the main dialog's list
// timer notices, the timer stops and the buttons follow.
TEST_F(Dialog15765Test, WorkerEndingByItselfStopsTheTesterPresentTimer) {
  ConnectBoard(0);
  console_ = Open();
  Click(1014);
  ASSERT_EQ(g_ProtocolRunning.load(), 1);
  Click(1271);
  ASSERT_TRUE(console_->Timers().IsRunning(kWakeTimerId));
  boxes_->Clear();
  emu::Board().TripProtection();
  ASSERT_TRUE(PumpUntil([] { return g_ProtocolRunning.load() == 0; }));
  ASSERT_TRUE(PumpUntil([this] { return !Main().TraceTimerActive(); }));
  EXPECT_FALSE(console_->Timers().IsRunning(kWakeTimerId));
  EXPECT_FALSE(Enabled(1271));
  EXPECT_TRUE(Enabled(1014));
  EXPECT_FALSE(Enabled(1016));
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"VQ2640 K Protection!"});
  EXPECT_EQ(PacketsOf(0xB2).size(), 1u);
}

TEST_F(Dialog15765Test, FailedDownloadOrStartPacketStartsNothing) {
  ConnectBoard(0);
  console_ = Open();
  const struct {
    int failingWrite;
    const char* what;
  } cases[] = {{20, "R 0x62"}, {39, "the start packet"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    emu::Board().ClearLog();
    boxes_->Clear();
    g_MultiFrameSendPending.store(1);  // left by an earlier run
    emu::Board().FailWrite(c.failingWrite, emu::FaultKind::kFailAtOnce);
    Click(1014);
    EXPECT_EQ(g_ProtocolRunning.load(), 0);
    EXPECT_EQ(g_MultiFrameSendPending.load(), 0);
    ASSERT_EQ(boxes_->Calls().size(), 1u);
    EXPECT_EQ(boxes_->Calls()[0].text, "Write Device Error");
    EXPECT_EQ(boxes_->Calls()[0].caption, "Device Error");
    EXPECT_TRUE(PacketsOf(0xB1).empty());
    EXPECT_EQ(emu::Board().WrittenCount(), static_cast<size_t>(c.failingWrite - 1));
    EXPECT_TRUE(Enabled(1014));
  }
}

// The board as the program finds it (scripts/run): its start packet puts the CAN engine with the
// OBD ECU on the bus.
TEST_F(Dialog15765Test, TheDefaultBoardAnswersOnItsCanBus) {
  emu::Board().SetPeer(emu::MakeDefaultPeer());
  ConnectBoard(0);
  console_ = Open();
  Click(1014);
  ASSERT_EQ(g_ProtocolRunning.load(), 1);
  Click(1015);
  ASSERT_TRUE(PumpUntil([this] {
    return CountIf([](const Seen& s) { return s.direction == 1 && s.id == 0x7E8 && s.data[1] == 0x41; }) == 1;
  }));
  Click(1003);
}

TEST_F(Dialog15765Test, StartWithoutADeviceShowsThePlugInBox) {
  console_ = Open();
  console_->OnBnClickedSetAndRun();  // the button itself is disabled without a device
  ASSERT_EQ(boxes_->Calls().size(), 1u);
  EXPECT_EQ(boxes_->Calls()[0].caption, "Device not Connect!");
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
}

}  // namespace
}  // namespace vq::test
