// The KW1281 console end to end on the emulated KW1281 ECU: Set and Run, the 5-baud
// initialisation and the ECU's blocks in the monitor, the keep-alive running once the link is up
// and stopping on Stop.
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include "consoles/serial/kline_worker.h"
#include "consoles/serial/qt/dialog_kw1281.h"
#include "tests/consoles/serial/qt/uart_dialog_fixture.h"
#include "usb/emulated/uart_peers.h"

namespace vq::test {
namespace {

class Kw1281DialogTest : public UartDialogTest<CDialogKW1281> {};

TEST_F(Kw1281DialogTest, ControlsAndDefaults) {
  ASSERT_NE(Open(1005), nullptr);
  EXPECT_EQ(console_->windowTitle(), "KW1281 -- No device Connected");
  ExpectFitsTheScreen();
  // Laid out at the size it opens with, each slow-initialisation field shows its longest value
  // clear of its frame.
  QCoreApplication::processEvents();
  for (const auto& [id, longest] : {std::pair<int, const char*>{1162, "FF"}, {1163, "100"}, {1164, "100"},
                                    {1161, "100"}, {1165, "100"}}) {
    QLineEdit* field = Control<QLineEdit>(id);
    const int frame = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, field);
    EXPECT_GT(field->width() - 2 * frame - 2 * 2, field->fontMetrics().horizontalAdvance(QString(longest))) << id;
  }
  for (int id : {1108, 1109, 1110, 1090, 1106, 1107, 1097, 1098, 1099, 1019, 1030, 1111, 1064, 1033, 1034, 1016,
                 1017, 1018, 1020, 1023, 1700, 1162, 1163, 1164, 1161, 1165, 1057, 1031, 1059, 1060, 1061, 1021,
                 1025, 1010, 1012, 1011, 1014, 1003, 1015, 1022, 1024, 2}) {
    EXPECT_NE(Control(id), nullptr) << id;
  }
  EXPECT_TRUE(Control<QRadioButton>(1090)->isChecked());
  EXPECT_EQ(Control<QComboBox>(1031)->currentText(), "010:Slow Init");
  EXPECT_FALSE(Enabled(1031));
  EXPECT_EQ(Control<QPlainTextEdit>(1060)->toPlainText(), "09 ");
  EXPECT_EQ(Control<QLineEdit>(1061)->text(), "03");
  EXPECT_EQ(Control<QLineEdit>(1012)->text(), "500");
  EXPECT_EQ(Control<QLineEdit>(1162)->text(), "15");
  // "K / L" drives the L line and shows it in the disabled box.
  Control<QRadioButton>(1097)->click();
  EXPECT_TRUE(Control<QCheckBox>(1019)->isChecked());
  EXPECT_FALSE(Enabled(1019));
  Control<QRadioButton>(1106)->click();
  EXPECT_FALSE(Control<QCheckBox>(1019)->isChecked());
}

TEST_F(Kw1281DialogTest, InitialiseExchangeBlocksKeepAliveAndStop) {
  ConnectBoard(0);
  ASSERT_NE(Open(1005), nullptr);
  const std::vector<Bytes> expected =
      Concat({EngineReset(), Kw1281DownloadPackets({0xEF, 0x00}), {{0xB1, 0x83, 0x02, 0x00}}});
  EXPECT_EQ(SetAndRun(expected.size()), expected);
  for (int id : {1003, 1015, 1022}) EXPECT_TRUE(Enabled(id)) << id;

  // Initialization: the 5-baud address; the chip's report and the ECU's first block come back.
  Click(1022);
  EXPECT_FALSE(Enabled(1010));
  ASSERT_TRUE(WaitForMonitor("OUT", " SLOW INIT; ADDR= 0X15 DATA: "));
  ASSERT_TRUE(WaitForMonitor("IN", "INIT=OK; BRG= 239 KEYWORD: 01 8A"));
  ASSERT_TRUE(PumpUntil([] { return g_KW1281LinkUp.load() == 1 && g_KW1281BlockCounter.load() == 2; }));

  // Link up: the keep-alive timer sends 03 CNT 09 03 on its own and the ECU answers each one.
  QTimer* keepAlive = console_->Timers().Timer(kKw1281KeepAliveTimerId);
  EXPECT_TRUE(keepAlive->isActive());
  EXPECT_EQ(keepAlive->interval(), 500);
  ASSERT_TRUE(WaitForMonitor("OUT", "03 02 09 03 "));
  const auto& ids = emu::Kw1281EcuPeer::IdentificationData();
  Bytes second{static_cast<uint8_t>(ids[1].size() + 2), 0x03};
  second.insert(second.end(), ids[1].begin(), ids[1].end());
  second.push_back(0x03);
  ASSERT_TRUE(WaitForMonitor("IN", HexText(second)));

  // Send: the block (here a fault-code request) with the counter that follows the ECU's last
  // block; a click right after a keep-alive waits for its answer, so click until it goes.
  Control<QPlainTextEdit>(1060)->setPlainText(QStringLiteral("07"));
  EXPECT_EQ(Control<QLineEdit>(1061)->text(), "03");
  ASSERT_TRUE(PumpUntil([this] {
    if (g_SendFrameRequest.load() == 0) Click(1015);
    return MonitorContains("IN", "FC FF FF 88 03 ");
  }, 5000));

  // Stop: the keep-alive stops and the link is down.
  StopAndCheck({1003, 1015, 1022});
  EXPECT_FALSE(console_->Timers().IsRunning(kKw1281KeepAliveTimerId));
  EXPECT_FALSE(console_->Timers().IsRunning(kKw1281LoopTimerId));
  EXPECT_EQ(g_KW1281LinkUp.load(), 0);
  EXPECT_TRUE(Enabled(1010));
  const size_t framesAtStop = emu::Board().FifoFrames().size();
  QTest::qWait(700);
  EXPECT_EQ(emu::Board().FifoFrames().size(), framesAtStop) << "no keep-alive after Stop";
}

// Stop takes the link down even when no worker runs (a worker that ended by itself a moment ago,
// before the list timer noticed).
TEST_F(Kw1281DialogTest, StopWithoutARunTakesTheLinkDown) {
  ConnectBoard(0);
  ASSERT_NE(Open(1005), nullptr);
  g_KW1281LinkUp = 1;
  console_->OnBnClickedStop();
  EXPECT_EQ(g_KW1281LinkUp.load(), 0);
  EXPECT_TRUE(PacketsOf(0xB2).empty());
}

TEST_F(Kw1281DialogTest, EveryUpdateNamesControlsOfTheWindow) {
  ASSERT_NE(Open(1005), nullptr);
  ExpectEveryUpdateNamesControlsOfTheWindow(console_->Logic());
  ExpectEveryControlNamed();
}

}  // namespace
}  // namespace vq::test
