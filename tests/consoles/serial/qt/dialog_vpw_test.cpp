// The J1850 console end to end, once per bus mode: the frame window and its main dialog on the
// emulated board with its J1850 engine and OBD ECU, the console opened from its button, Set and
// Run, Send Frame with the sent frame and the ECU's answer in the monitor, the keep-wake timer and
// Stop; the filter and IFR editors and the header-bit list driven through their widgets.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QComboBox>
#include <QTableWidget>
#include <QTimer>

#include <cstring>
#include <memory>

#include "app/qt/list_message.h"
#include "consoles/serial/j1850_registers.h"
#include "consoles/serial/qt/dialog_vpw.h"
#include "app/qt/qt_console_timers.h"
#include "tests/consoles/serial/qt/uart_dialog_fixture.h"
#include "usb/include/j1850_crc.h"

namespace vq::test {
namespace {

using namespace j1850_ids;

constexpr auto W = DataWritePacket;

class DialogVpwTest : public UartDialogTest<CDialogVpw>, public ::testing::WithParamInterface<bool> {
 protected:
  bool Pwm() const { return GetParam(); }
  int ButtonId() const { return Pwm() ? 1008 : 1007; }
  uint8_t First() const { return Pwm() ? 0x61 : 0x68; }

  CDialogVpw* Open() { return UartDialogTest::Open(ButtonId()); }

  QString Text(int id) { return Control<QLineEdit>(id)->text(); }
  QStringList Lines(int id) {
    QStringList lines;
    for (int row = 0; row < Control<QListWidget>(id)->count(); ++row) lines << Control<QListWidget>(id)->item(row)->text();
    return lines;
  }
  QStringList BitCells() {
    QStringList cells;
    for (int column = 1; column <= 8; ++column) cells << console_->HeaderBits().item(0, column)->text();
    return cells;
  }
};

TEST_P(DialogVpwTest, ControlsCaptionsAndDefaults) {
  console_ = Open();
  ASSERT_NE(console_, nullptr);
  EXPECT_TRUE(console_->isVisible());
  EXPECT_EQ(console_->windowTitle(), Pwm() ? "J1850 PWM 41.6KPBS -- No device Connected"
                                           : "J1850 VPW 10.4KPBS -- No device Connected");
  EXPECT_EQ(console_->Logic().m_PwmMode, Pwm());
  for (int id : {1008, 1009, 1051, 1029, 1044, 1063, 1073, 1074, 1081, 1022, 1023, 1026, 1049, 1050, 1028,
                 1024, 1025, 1016, 1017, 1018, 1019, 1065, 1067, 1068, 1020, 1021, 1045, 1046, 1047, 1082, 1083,
                 1054, 1060, 1055, 1059, 1058, 1056, 1011, 1012, 1014, 1003, 1015, 1271, 1027, 1013, 2}) {
    EXPECT_NE(Control(id), nullptr) << id;
  }
  for (int id : {1014, 1003, 1015, 1271}) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_TRUE(Control<QRadioButton>(kConsolidatedHeader)->isChecked());
  EXPECT_TRUE(Control<QCheckBox>(kIfr3IncludeCrc)->isChecked());
  EXPECT_TRUE(Control<QRadioButton>(kFilterPhysical)->isChecked());
  EXPECT_EQ(Text(kId), Pwm() ? "61" : "68");
  EXPECT_EQ(Text(kTarget), "6A");
  EXPECT_EQ(Text(kSource), "F1");
  EXPECT_EQ(Text(kDlc), "6");
  EXPECT_EQ(Text(kData), "01 00 ");
  EXPECT_EQ(Text(kKeepWakeData), Pwm() ? "61 6A  F1 01 00" : "68 6A  F1 01 00");
  EXPECT_EQ(Text(kKeepWakePeriod), "3000");
  EXPECT_EQ(Text(kIdbuff), "F1 00 00 00 00 00 00 00 ");
  EXPECT_EQ(Text(kIfr3B0Length), "0");
  EXPECT_EQ(Lines(kPhysicalList).size(), 256);
  EXPECT_EQ(Lines(kPhysicalList)[5], "0x05");
  EXPECT_EQ(BitCells(), Pwm() ? QStringList({"0", "1", "1", "0", "0", "0", "0", "1"})
                              : QStringList({"0", "1", "1", "0", "1", "0", "0", "0"}));
  EXPECT_EQ(console_->HeaderBits().horizontalHeaderItem(4)->text(), "H");
  EXPECT_EQ(console_->HeaderBits().columnWidth(0), 0);
  EXPECT_LE(console_->sizeHint().height(), 720);
  EXPECT_LE(console_->sizeHint().width(), 1366);

  ConnectBoard(0);
  Main().UpdateConsolesDeviceStatus();
  EXPECT_EQ(console_->windowTitle(), Pwm() ? "J1850 PWM 41.6KPBS -- Device( 0 ) Connected"
                                           : "J1850 VPW 10.4KPBS -- Device( 0 ) Connected");
  EXPECT_TRUE(Enabled(1014));
  for (int id : {1003, 1015, 1271}) EXPECT_FALSE(Enabled(id)) << id;
  EXPECT_EQ(Open(), console_);
}

TEST_P(DialogVpwTest, RunSendMonitorKeepWakeAndStop) {
  ConnectBoard(0);
  console_ = Open();
  ASSERT_NE(console_, nullptr);
  Click(kObd2Default);

  // Set and Run: the download, then the J1850 engine reset, then the start packet.
  Bytes hdfilter(256, 0);
  hdfilter[0xF1] = 0x02;
  hdfilter[0x6B] = 0x04;
  const std::vector<Bytes> expected = {
      R(0x17, 0x00), R(0x3B, 0x00), R(0x05, 0xFF), R(0x01, 0x95), R(0x08, 0x02),
      R(0x09, static_cast<uint8_t>(Pwm() ? 0xFE : 0x7E)),
      T(0x00, {0x20, 0x10, 0x20, 0x30, 0x10, 0x30, 0x00, 0x30}), T(0x03, {0xF1, 0, 0, 0, 0, 0, 0, 0}),
      T(0x04, Bytes(10, 0)), T(0x05, Bytes(10, 0)), W(0x01, Bytes(256, 0)), W(0x02, hdfilter),
      R(0x06, 0x00), R(0x07, 0x00),
      R(0x0D, 0x00), R(0x0E, 0x10),
      {0xB1, 0x00, 0x04, 0x00},
  };
  ASSERT_EQ(SetAndRun(expected.size()), expected);
  EXPECT_TRUE(Main().TraceTimerActive());
  EXPECT_FALSE(Enabled(kSetAndRun));
  for (int id : {kStop, kSend, kKeepWake}) EXPECT_TRUE(Enabled(id)) << id;

  // Send Frame: the sent frame (as the chip reports it, with its CRC) and the ECU's answer.
  Click(kSend);
  ASSERT_TRUE(PumpUntil([this] { return Main().List()->rowCount() >= 2; }));
  const Bytes request = {First(), 0x6A, 0xF1, 0x01, 0x00};
  const uint8_t requestCrc = J1850Crc(request.data(), request.size());
  EXPECT_EQ(Row(0)[1], "OUT");
  EXPECT_EQ(Row(0)[4], "J1850");
  const QString mode = Pwm() ? "PWM: " : "VPW: ";
  EXPECT_TRUE(Row(0)[6].startsWith(mode + HexText(request))) << Row(0)[6].toStdString();
  EXPECT_TRUE(Row(0)[6].contains(QStringLiteral("CRC:%1").arg(requestCrc, 2, 16, QChar('0')).toUpper()))
      << Row(0)[6].toStdString();
  EXPECT_EQ(Row(1)[1], "IN");
  const Bytes answer = {static_cast<uint8_t>(Pwm() ? 0x41 : 0x48), 0x6B, 0x10, 0x41, 0x00, 0xBE, 0x1F, 0xB8, 0x10};
  EXPECT_TRUE(Row(1)[6].startsWith(mode + HexText(answer))) << Row(1)[6].toStdString();
  EXPECT_TRUE(Row(1)[6].contains(Pwm() ? "CRC:32" : "CRC:58")) << Row(1)[6].toStdString();
  // PWM: the ECU acknowledged the request, the chip the answer (OBD2 setting).
  EXPECT_EQ(Row(0)[6].contains("IFR: 10"), Pwm()) << Row(0)[6].toStdString();
  EXPECT_EQ(Row(1)[6].contains("IFR: F1"), Pwm()) << Row(1)[6].toStdString();
  ASSERT_TRUE(PumpUntil([] { return g_SendFrameRequest.load() == 0; }));
  EXPECT_EQ(g_TraceCount.load(), 2);  // the sent frame once

  // Keep-wake: the period is validated, then frames go out on the timer.
  boxes_->Clear();
  Control<QLineEdit>(kKeepWakePeriod)->setText("0");
  Click(kKeepWake);
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{j1850_texts::kKeepWakeNoPeriod});
  EXPECT_FALSE(console_->Timers().IsRunning(kKeepWakeTimerId));
  Control<QLineEdit>(kKeepWakePeriod)->setText("100");
  Control<QLineEdit>(kKeepWakeData)->setText(Pwm() ? "61 6A F1 3F" : "68 6A F1 3F");
  Click(kKeepWake);
  EXPECT_EQ(Control<QPushButton>(kKeepWake)->text(), "Stop KeepWake");
  QTimer* wake = console_->Timers().Timer(kKeepWakeTimerId);
  EXPECT_TRUE(wake->isActive());
  EXPECT_EQ(wake->interval(), 100);
  const size_t before = emu::Board().TransmittedImages().size();
  ASSERT_TRUE(PumpUntil([before] { return emu::Board().TransmittedImages().size() >= before + 2; }));
  const auto images = emu::Board().TransmittedImages();
  EXPECT_EQ(images.back().image[1], 5);
  EXPECT_EQ(images.back().image[7], 0x3F);

  // STOP: one stop packet, keep-wake off and its button reset.
  emu::Board().ClearLog();
  Click(kStop);
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  EXPECT_EQ(PacketsOf(0xB2).size(), 1u);
  EXPECT_FALSE(wake->isActive());
  EXPECT_FALSE(console_->Logic().KeepWakeOn());
  EXPECT_EQ(Control<QPushButton>(kKeepWake)->text(), "Start WakeMsg");
  EXPECT_FALSE(Enabled(kKeepWake));
  EXPECT_TRUE(Enabled(kSetAndRun));
  for (int id : {kStop, kSend}) EXPECT_FALSE(Enabled(id)) << id;
  // A late tick queues nothing.
  console_->Apply(console_->Logic().OnTimer(kKeepWakeTimerId));  // what a tick does
  EXPECT_EQ(g_SendFrameRequest.load(), 0);

  // The next Start enables keep-wake again; Exit is refused while running, works once stopped.
  Click(kSetAndRun);
  EXPECT_TRUE(Enabled(kKeepWake));
  boxes_->Clear();
  console_->close();
  EXPECT_TRUE(console_->isVisible());
  ASSERT_EQ(boxes_->Calls().size(), 1u);
  EXPECT_EQ(boxes_->Calls()[0].caption, "Please Stop VQ2640!");
  Click(kStop);
  Click(kExit);
  EXPECT_FALSE(console_->isVisible());
  EXPECT_TRUE(Main().Button(ButtonId())->isEnabled());
}

// Untouched defaults ("Set receive all(No IFR)"): Set and Run, Send Frame, and the ECU's answer
// follows the sent frame in the monitor.
TEST_P(DialogVpwTest, DefaultsSendFrameAndTheEcuAnswers) {
  ConnectBoard(0);
  console_ = Open();
  Click(kSetAndRun);
  ASSERT_EQ(g_ProtocolRunning.load(), 1);
  Click(kSend);
  ASSERT_TRUE(PumpUntil([this] { return Main().List()->rowCount() >= 2; }));
  const QString mode = Pwm() ? "PWM: " : "VPW: ";
  EXPECT_EQ(Row(0)[1], "OUT");
  EXPECT_TRUE(Row(0)[6].startsWith(mode + HexText({First(), 0x6A, 0xF1, 0x01, 0x00}))) << Row(0)[6].toStdString();
  EXPECT_EQ(Row(1)[1], "IN");
  const Bytes answer = {static_cast<uint8_t>(Pwm() ? 0x41 : 0x48), 0x6B, 0x10, 0x41, 0x00, 0xBE, 0x1F, 0xB8, 0x10};
  EXPECT_TRUE(Row(1)[6].startsWith(mode + HexText(answer))) << Row(1)[6].toStdString();
  Click(kStop);
}

TEST_P(DialogVpwTest, WorkerEndingByItselfResetsKeepWake) {
  ConnectBoard(0);
  console_ = Open();
  Click(kSetAndRun);
  ASSERT_EQ(g_ProtocolRunning.load(), 1);
  Click(kKeepWake);
  ASSERT_TRUE(console_->Timers().IsRunning(kKeepWakeTimerId));
  boxes_->Clear();
  emu::Board().TripProtection();
  ASSERT_TRUE(PumpUntil([] { return g_ProtocolRunning.load() == 0; }));
  ASSERT_TRUE(PumpUntil([this] { return !Main().TraceTimerActive(); }));
  EXPECT_FALSE(console_->Timers().IsRunning(kKeepWakeTimerId));
  EXPECT_EQ(Control<QPushButton>(kKeepWake)->text(), "Start WakeMsg");
  EXPECT_FALSE(Enabled(kKeepWake));
  EXPECT_TRUE(Enabled(kSetAndRun));
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"VQ2640 K overload Protection!"});
}

TEST_P(DialogVpwTest, EditorsAndHeaderBitsThroughTheirWidgets) {
  console_ = Open();
  Click(kObd2Default);
  EXPECT_EQ(Lines(kPhysicalList), QStringList{"0xF1"});
  EXPECT_EQ(Lines(kFunctionalList), QStringList{"0x6B"});
  EXPECT_EQ(Control<QComboBox>(kYzzIfrt[3])->currentIndex(), 3);

  // Adding 0xF1 as a physical address twice: one line and the box.
  boxes_->Clear();
  Control<QLineEdit>(kFilterValue)->setText("F1");
  Click(kFilterAdd);
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"This Physical Address has been in LIST!"});
  EXPECT_EQ(Lines(kPhysicalList), QStringList{"0xF1"});
  Control<QRadioButton>(kFilterHeaderId)->click();
  Control<QLineEdit>(kFilterValue)->setText("5");
  Click(kFilterAdd);
  EXPECT_EQ(Lines(kHeaderIdList), QStringList{"0x05"});
  // Selecting in one list clears the others; Remove takes the selected lines.
  Control<QListWidget>(kPhysicalList)->item(0)->setSelected(true);
  Control<QListWidget>(kHeaderIdList)->item(0)->setSelected(true);
  EXPECT_TRUE(Control<QListWidget>(kPhysicalList)->selectedItems().isEmpty());
  Click(kFilterRemove);
  EXPECT_TRUE(Lines(kHeaderIdList).isEmpty());
  EXPECT_EQ(console_->Logic().image.hdfilter[0x05], 0);

  // IFR list: create, then modify to IFRT 0 removes the line.
  Control<QLineEdit>(kIfrId)->setText("C4");
  Control<QComboBox>(kIfrType)->setCurrentIndex(3);
  Control<QComboBox>(kIfrIdsel)->setCurrentIndex(0);
  Control<QComboBox>(kIfrIfr3sel)->setCurrentIndex(1);
  Control<QComboBox>(kIfrNb)->setCurrentIndex(0);
  Click(kIfrAddModify);
  EXPECT_EQ(Lines(kIfrList), QStringList{"0xC4 IFRT:3 IDSEL:0 IF3SEL:1 NB:0"});
  Control<QComboBox>(kIfrType)->setCurrentIndex(0);
  Click(kIfrAddModify);
  EXPECT_TRUE(Lines(kIfrList).isEmpty());

  // IFR3: three bytes with the CRC ticked, then cleared: both length edits follow.
  Control<QLineEdit>(kIfr3B0)->setText("11 22 33");
  EXPECT_EQ(Text(kIfr3B0Length), "4");
  Control<QCheckBox>(kIfr3IncludeCrc)->click();
  EXPECT_EQ(Text(kIfr3B0Length), "3");

  // The header-bit list: clicking H makes a one-byte header; Target and Source read "-".
  console_->HeaderBits().ToggleColumn(4);
  EXPECT_EQ(Text(kId), HexText({static_cast<uint8_t>(First() | 0x10)}).trimmed());
  EXPECT_EQ(Text(kTarget), "-");
  EXPECT_FALSE(Enabled(kSource));
  // The ID edit sets the bits back.
  Control<QLineEdit>(kId)->setText(Pwm() ? "61" : "68");
  EXPECT_EQ(BitCells()[3], "0");
  EXPECT_EQ(Text(kTarget), "6A");
  // One-byte-header mode: the list shows dashes and is disabled.
  Control<QRadioButton>(kOneByteHeader)->click();
  EXPECT_FALSE(console_->HeaderBits().isEnabled());
  EXPECT_EQ(BitCells()[0], "-");
  EXPECT_EQ(console_->Logic().image.jcon0 & 0x01, 0x01);
  Control<QRadioButton>(kConsolidatedHeader)->click();
  EXPECT_TRUE(console_->HeaderBits().isEnabled());

  // Nine data bytes after a three-byte header: eight stay, with the length message.
  boxes_->Clear();
  Control<QLineEdit>(kData)->setText("01 02 03 04 05 06 07 08 09");
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{j1850_texts::kFrameTooLong});
  EXPECT_EQ(Text(kData), "01 02 03 04 05 06 07 08 ");
  EXPECT_EQ(Text(kDlc), "12");
}

INSTANTIATE_TEST_SUITE_P(BothModes, DialogVpwTest, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Pwm" : "Vpw"; });

}  // namespace
}  // namespace vq::test
