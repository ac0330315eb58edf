// The frame window with its main dialog on the emulated board, for the end-to-end tests of a
// console window: the family's consoles registered, a console opened from its main-dialog button,
// its controls found by number, the monitor's rows read, Set and Run and Stop driven.
#pragma once

#include <QPushButton>
#include <QTableWidget>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "app/qt/control_binder.h"
#include "app/qt/list_message.h"
#include "app/qt/main_dialog.h"
#include "app/qt/main_frame.h"
#include "tests/support/accessibility.h"
#include "tests/support/app_fixture.h"

namespace vq::test {

template <typename Dialog>
class ConsoleWindowTest : public AppQtTest {
 protected:
  using Bytes = std::vector<uint8_t>;

  void SetUp() override {
    AppQtTest::SetUp();
    emu::SetLatencyMs(1);  // the worker polls without sleeping; spare the shared cores
    std::memset(g_RegCmdPacket, 0, sizeof g_RegCmdPacket);
    PrepareBoard();
    frame_ = std::make_unique<CMainFrame>();
    RegisterConsoles(*frame_->MainDialog());
    frame_->show();
  }
  void TearDown() override {
    StopWorker(UiEventPump());
    frame_.reset();
    AppQtTest::TearDown();
  }

  // The family's consoles on the main dialog's buttons.
  virtual void RegisterConsoles(CDialogMainA& main) = 0;
  // What the board needs before the window opens (its bus peers); nothing by default.
  virtual void PrepareBoard() {}

  CDialogMainA& Main() { return *frame_->MainDialog(); }

  // Presses the console's button on the main dialog.
  Dialog* Open(int buttonId) {
    Main().Button(buttonId)->click();
    console_ = qobject_cast<Dialog*>(Main().Console(buttonId));
    return console_;
  }

  template <typename W = QWidget>
  W* Control(int id) {
    return console_->template findChild<W*>(QString::number(id));
  }
  void Click(int id) { Control<QPushButton>(id)->click(); }
  bool Enabled(int id) { return Control(id)->isEnabled(); }

  // Presses Set and Run and returns what was written up to and with the start packet.
  std::vector<Bytes> SetAndRun(size_t expectedCount) {
    emu::Board().ClearLog();
    Click(1014);
    EXPECT_EQ(g_ProtocolRunning.load(), 1);
    EXPECT_TRUE(emu::Board().WaitForWriteCount(expectedCount, 3000));
    const std::vector<Bytes> written = emu::Board().WrittenPackets();
    return std::vector<Bytes>(written.begin(), written.begin() + std::min(expectedCount, written.size()));
  }

  // The list's cells of one row.
  QStringList Row(int row) {
    QStringList cells;
    for (int column = 0; column < 8; ++column) {
      QTableWidgetItem* cell = Main().List()->item(row, column);
      cells << (cell ? cell->text() : QString());
    }
    return cells;
  }
  // Whether some row shows `direction` ("IN"/"OUT") with exactly this data text.
  bool MonitorShows(const QString& direction, const QString& data) {
    for (int row = 0; row < Main().List()->rowCount(); ++row) {
      const QStringList cells = Row(row);
      if (cells[1] == direction && cells[6] == data) return true;
    }
    return false;
  }
  // Whether some row shows `direction` with a data text that contains `part`.
  bool MonitorContains(const QString& direction, const QString& part) {
    for (int row = 0; row < Main().List()->rowCount(); ++row) {
      const QStringList cells = Row(row);
      if (cells[1] == direction && cells[6].contains(part)) return true;
    }
    return false;
  }
  bool WaitForMonitor(const QString& direction, const QString& data) {
    return PumpUntil([&] { return MonitorShows(direction, data); });
  }

  // The stop: one stop packet, the run buttons off, Set and Run back on.
  void StopAndCheck(const std::vector<int>& runButtons) {
    emu::Board().ClearLog();
    Click(1003);
    EXPECT_EQ(g_ProtocolRunning.load(), 0);
    EXPECT_EQ(PacketsOf(0xB2).size(), 1u);
    EXPECT_TRUE(Enabled(1014));
    for (int id : runButtons) EXPECT_FALSE(Enabled(id)) << id;
  }

  // The window fits a 1366 x 768 screen (about 720 pixels of height under the task bar).
  void ExpectFitsTheScreen() {
    const QSize size = console_->sizeHint().expandedTo(console_->minimumSizeHint());
    EXPECT_LE(size.width(), 1366);
    EXPECT_LE(size.height(), 720);
  }

  // Every update the logic answers with, for any event on any of the window's controls, names
  // only controls the window has.
  void ExpectEveryUpdateNamesControlsOfTheWindow(ConsoleLogic& logic) {
    const ControlBinder& binder = *console_->Binder();
    std::vector<UiUpdate> updates{logic.UpdateControls(), logic.StopTimers()};
    for (QWidget* control : console_->template findChildren<QWidget*>()) {
      const int id = ControlBinder::ControlId(control);
      if (id < 0) continue;
      for (const char* text : {"0", "999999", "C1 33"}) {
        updates.push_back(logic.OnTextChanged(id, text));
        updates.push_back(logic.OnFocusLost(id, text));
      }
      updates.push_back(logic.OnClicked(id, true));
      updates.push_back(logic.OnClicked(id, false));
      for (int index : {0, 1, 3, 7}) updates.push_back(logic.OnSelectionChanged(id, index));
    }
    for (const UiUpdate& update : updates) EXPECT_EQ(binder.UnresolvedIds(update), std::vector<int>{});
  }

  // Every numbered control has a name a screen reader reads: its text, its label's or its own.
  void ExpectEveryControlNamed() {
    for (QWidget* control : console_->template findChildren<QWidget*>()) {
      if (ControlBinder::ControlId(control) < 0) continue;
      EXPECT_FALSE(AnnouncedName(control).empty()) << control->objectName().toStdString();
    }
  }

  static QString HexText(const Bytes& bytes) {
    QString text;
    for (uint8_t b : bytes) text += QStringLiteral("%1 ").arg(b, 2, 16, QChar('0')).toUpper();
    return text;
  }

  std::unique_ptr<CMainFrame> frame_;
  Dialog* console_ = nullptr;
};

}  // namespace vq::test
