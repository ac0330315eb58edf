// Start-up, the frame's menus, Connect and DisConnenct, and the close refusal.
#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include "app/console_table.h"
#include "app/qt/application.h"
#include "app/qt/console_dialog.h"
#include "app/qt/main_dialog.h"
#include "app/qt/main_frame.h"
#include "app/qt/select_device.h"
#include "tests/support/app_fixture.h"

namespace vq::test {
namespace {

// A console that only notes, in `log`, the button that opens it each time its status is refreshed.
class StatusLogConsole : public ConsoleDialog {
 public:
  // The captions come from the console table entry for the button; `log` belongs to the test and
  // must outlive the console.
  StatusLogConsole(ConsoleHost* host, int buttonId, std::vector<int>* log)
      : ConsoleDialog(host, ConsoleEntryForButton(buttonId)->captions),
        buttonId_(buttonId),
        log_(log) {}
  // Logs first, then calls the base, so the title is still updated; the test reads it afterwards.
  void UpdateDeviceStatus() override {
    log_->push_back(buttonId_);
    ConsoleDialog::UpdateDeviceStatus();
  }

 private:
  int buttonId_;
  std::vector<int>* log_;
};

class MainFrameTest : public AppQtTest {
 protected:
  void SetUp() override {
    AppQtTest::SetUp();
    frame_ = std::make_unique<CMainFrame>();
    frame_->show();
  }
  void TearDown() override {
    // The worker is stopped while the frame still exists, before the frame is destroyed.
    StopWorker(UiEventPump());
    frame_.reset();
    AppQtTest::TearDown();
  }

  // Runs Connect; the device choice is answered by `answer` once it is shown.
  void ConnectWith(const std::function<void(CSelectDeive&)>& answer) {
    // Connect shows the device choice as a modal dialog, so trigger() does not return until that
    // dialog closes.
    bool answered = false;
    QTimer poll;
    poll.setInterval(1);
    // The 1 ms timer also fires inside that modal loop, finds the choice as the active modal
    // widget and answers it; if Connect fails before showing a choice, `answered` stays false.
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* choice = qobject_cast<CSelectDeive*>(QApplication::activeModalWidget())) {
        answered = true;
        answer(*choice);
      }
    });
    // Started before trigger(), which blocks until Connect ends.
    poll.start();
    frame_->Command("32771")->trigger();
    poll.stop();
    choiceShown_ = answered;
  }

  QString Title() const { return frame_->windowTitle(); }

  std::unique_ptr<CMainFrame> frame_;
  // Set by the last ConnectWith: whether the device choice was shown at all.
  bool choiceShown_ = false;
};

TEST_F(MainFrameTest, FrameSizeTitleAndMenus) {
  EXPECT_EQ(Title(), "VQ2640 Developer Kits V1.00");
  EXPECT_EQ(frame_->size(), QSize(1300, 760));

  const std::vector<std::pair<const char*, const char*>> commands = {
      {"32771", "Connect[&C]"}, {"32772", "DisConnenct[Q]"}, {"3", "Save to File"},
      {"32774", "Open File"},   {"4", "Empty Item"}};
  for (const auto& [id, text] : commands) {
    QAction* action = frame_->Command(id);
    ASSERT_NE(action, nullptr) << id;
    EXPECT_EQ(action->text(), QString::fromUtf8(text)) << id;
  }
  EXPECT_EQ(frame_->Command("32774")->statusTip(), "Open a Item file");
  QStringList menus;
  for (QAction* menu : frame_->menuBar()->actions()) menus << menu->text();
  EXPECT_EQ(menus, (QStringList{"Operate", "View(&V)", "Help(&H)"}));
  QStringList operate;
  for (QAction* item : frame_->OperateMenu()->actions()) operate << item->text();
  // The empty entries are menu separators.
  EXPECT_EQ(operate, (QStringList{"Connect[&C]", "DisConnenct[Q]", "", "Save to File", "Open File",
                                  "", "Empty Item", "Exit(&X)"}));

  // Disconnected: Connect on, DisConnenct off; record commands on while no worker runs.
  EXPECT_TRUE(frame_->Command("32771")->isEnabled());
  EXPECT_FALSE(frame_->Command("32772")->isEnabled());
  g_ProtocolRunning.store(1);
  // The record commands are enabled again only when the Operate menu is about to show, so the
  // signal is emitted after each change of the flag.
  emit frame_->OperateMenu()->aboutToShow();
  for (const char* id : {"3", "32774", "4"}) EXPECT_FALSE(frame_->Command(id)->isEnabled()) << id;
  g_ProtocolRunning.store(0);
  emit frame_->OperateMenu()->aboutToShow();
  for (const char* id : {"3", "32774", "4"}) EXPECT_TRUE(frame_->Command(id)->isEnabled()) << id;
}

TEST_F(MainFrameTest, ToolBarStatusBarViewAndHelp) {
  // The editing and print buttons have no command behind them: disabled, with their tool tips.
  auto* toolBar = frame_->findChild<QToolBar*>("toolBar");
  ASSERT_NE(toolBar, nullptr);
  QStringList tools;
  for (QAction* action : toolBar->actions()) {
    tools << (action->isSeparator() ? QStringLiteral("|") : action->toolTip());
    if (!action->isSeparator()) {
      // Every tool that is not a separator must be disabled.
      EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
    }
  }
  EXPECT_EQ(tools, (QStringList{"Cut", "Copy", "Paste", "|", "Print"}));
  EXPECT_EQ(frame_->toolBarArea(toolBar), Qt::TopToolBarArea);
  EXPECT_TRUE(toolBar->isMovable());

  // Four panes: the message and the caps-lock, num-lock and scroll-lock indicators.
  const QList<QLabel*> indicators =
      frame_->statusBar()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
  QStringList panes;
  // Only the three indicators are direct QLabel children; the message pane is checked through
  // currentMessage below.
  for (const QLabel* label : indicators) panes << label->text().trimmed();
  EXPECT_EQ(panes, (QStringList{"CAP", "NUM", "SCRL"}));
  // The message pane: a command's prompt while the pointer is on it, "Ready" otherwise.
  EXPECT_EQ(frame_->statusBar()->currentMessage(), "Ready");
  // Posts the command's status tip as if the pointer rested on it.
  frame_->Command("32774")->showStatusText(frame_.get());
  EXPECT_EQ(frame_->statusBar()->currentMessage(), "Open a Item file");
  // The bar does not keep an empty message: the frame puts "Ready" back once it is cleared.
  frame_->statusBar()->clearMessage();
  EXPECT_EQ(frame_->statusBar()->currentMessage(), "Ready");

  const QList<QAction*> menus = frame_->menuBar()->actions();
  ASSERT_EQ(menus.size(), 3);
  QStringList view;
  for (QAction* item : menus[1]->menu()->actions()) view << item->text();
  EXPECT_EQ(view, (QStringList{"ToolBar(&T)", "Status(&S)"}));
  // The View menu is read by position: the status toggle is second and the tool bar toggle first.
  QAction* statusToggle = menus[1]->menu()->actions()[1];
  statusToggle->trigger();
  EXPECT_FALSE(frame_->statusBar()->isVisible());
  statusToggle->trigger();
  EXPECT_TRUE(frame_->statusBar()->isVisible());
  QAction* toolBarToggle = menus[1]->menu()->actions()[0];
  toolBarToggle->trigger();
  EXPECT_FALSE(toolBar->isVisible());
  toolBarToggle->trigger();
  EXPECT_TRUE(toolBar->isVisible());

  ASSERT_EQ(menus[2]->menu()->actions().size(), 1);
  EXPECT_EQ(menus[2]->menu()->actions()[0]->text(), "About RU2640Zede(&A)...");
}

TEST_F(MainFrameTest, ConnectAndDisconnectRefreshTheOpenedConsolesInTheirOrder) {
  // Every console but J1708 has been opened (and closed again); K Logic, the modal one, too.
  std::vector<int> log;
  CDialogMainA* main = frame_->MainDialog();
  const int logicButton = ConsoleEntryFor(ConsoleId::kLogic).buttonId;
  // Every button gets a factory for a logging console, so each status refresh is noted with the
  // button that opened it.
  for (const ConsoleEntry& entry : kConsoleTable) {
    const int id = entry.buttonId;
    main->RegisterConsole(id, [id, &log](ConsoleHost* m) { return new StatusLogConsole(m, id, &log); });
  }
  for (const ConsoleEntry& entry : kConsoleTable) {
    const int id = entry.buttonId;
    // J1708 is never opened, to show that a console that was never created is not refreshed.
    if (id == 1011) continue;
    // A modal console blocks inside OnConsoleButton, so a zero-delay timer ends it from within its
    // own loop.
    if (entry.modal) QTimer::singleShot(0, [main, id] { main->Console(id)->done(0); });
    main->OnConsoleButton(id);
    // A closed console stays with the dialog, so Console(id) still finds it and Connect still
    // refreshes it.
    main->Console(id)->close();
  }
  // The console object is made only on the first click of its button.
  ASSERT_EQ(main->Console(1011), nullptr);

  // J1850 VPW, J1850 PWM, ISO 15765, ISO 14230, KW1281, simulator, SCI, user mode, LIN, (J1708,)
  // UART test, TP2.0, J1939: the never-opened J1708 and the logic analyser are not refreshed.
  const std::vector<int> order = {1007, 1008, 1006, 1003, 1005, 1015, 1013,
                                  1004, 1160, 1014, 1010, 1009};
  // Cleared so that only the refreshes made by Connect are compared.
  log.clear();
  ConnectWith([](CSelectDeive& choice) { choice.accept(); });
  ASSERT_EQ(g_DeviceConnected.load(), 1);
  // Each opened console but the logic analyser is refreshed once, in this order.
  EXPECT_EQ(log, order);
  EXPECT_EQ(main->Console(1009)->windowTitle(), "J1939 -- Device( 0 ) Connected");
  EXPECT_EQ(main->Console(logicButton)->windowTitle(), "K1 Logic Analysis -- No device Connected ")
      << "the logic analyser reads the state itself when it is shown";

  log.clear();
  // DisConnenct refreshes the same consoles in the same order.
  frame_->Command("32772")->trigger();
  EXPECT_EQ(log, order);
  EXPECT_EQ(main->Console(1009)->windowTitle(), "J1939 -- No device Connected");
}

TEST_F(MainFrameTest, ConnectToTheSecondOfTwoBoardsShowsItsIdentity) {
  // A second emulated board, index 1, with the ID and version bytes the title shows.
  emu::AttachBoard();
  emu::Board(1).SetIdentity(0x4A, 0x03);
  QStringList entries;
  ConnectWith([&entries](CSelectDeive& choice) {
    for (int i = 0; i < choice.Combo()->count(); ++i) entries << choice.Combo()->itemText(i);
    EXPECT_EQ(choice.windowTitle(), "Please Select Device Number");
    EXPECT_EQ(choice.Combo()->objectName(), "1026");
    // The choice starts at the first board, and the device number is still 0 while it is shown.
    EXPECT_EQ(choice.Combo()->currentIndex(), 0);
    const auto* label = choice.findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "SeLect Device Num :");
    EXPECT_EQ(g_DeviceNumber.load(), 0);
    // Picks the second entry, so Connect must use board 1.
    choice.Combo()->setCurrentIndex(1);
    choice.accept();
  });
  ASSERT_TRUE(choiceShown_);
  EXPECT_EQ(entries, (QStringList{"VQ2640 USB Device 0", "VQ2640 USB Device 1"}));
  EXPECT_EQ(Title(), "RU2640Zede -- Device(1) Connected. VQ2640 ID: 0x4A VER: 0x03");
  EXPECT_EQ(g_DeviceConnected.load(), 1);
  EXPECT_EQ(g_DeviceNumber.load(), 1);
  EXPECT_TRUE(boxes_->Calls().empty());
  // The identity request went to board 1 only: one byte, CMD_GET_ID.
  EXPECT_EQ(emu::Board(1).WrittenPackets(), (std::vector<std::vector<uint8_t>>{{0x00}}));
  // Board 0 must get nothing.
  EXPECT_EQ(emu::Board(0).WrittenCount(), 0u);
  // Once connected the two commands swap: Connect off and DisConnenct on.
  EXPECT_FALSE(frame_->Command("32771")->isEnabled());
  EXPECT_TRUE(frame_->Command("32772")->isEnabled());

  frame_->Command("32772")->trigger();
  // After disconnecting the title is the no-device one, not the start-up title.
  EXPECT_EQ(Title(), "RU2640Zede - None Device");
  EXPECT_EQ(g_DeviceConnected.load(), 0);
  // All emulated handles are closed again.
  EXPECT_EQ(emu::OpenHandleCount(), 0u);
  EXPECT_TRUE(frame_->Command("32771")->isEnabled());
  EXPECT_FALSE(frame_->Command("32772")->isEnabled());
}

// Refusing the choice leaves the start-up title and opens no handle.
TEST_F(MainFrameTest, CancelledChoiceLeavesTitleAndConnection) {
  ConnectWith([](CSelectDeive& choice) { choice.reject(); });
  ASSERT_TRUE(choiceShown_);
  EXPECT_EQ(Title(), "VQ2640 Developer Kits V1.00");
  EXPECT_EQ(g_DeviceConnected.load(), 0);
  EXPECT_EQ(emu::OpenHandleCount(), 0u);
}

TEST_F(MainFrameTest, ConnectFailures) {
  // No board at all: the message and the no-device title, no choice shown.
  emu::Board(0).Unplug();
  ConnectWith([](CSelectDeive& choice) { choice.accept(); });
  EXPECT_FALSE(choiceShown_);
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"Can not Find MCP USB device!"});
  EXPECT_EQ(boxes_->Calls()[0].flags, unsigned{kMbOk});
  EXPECT_EQ(Title(), "RU2640Zede - None Device");
  EXPECT_EQ(g_DeviceConnected.load(), 0);

  // The identity read fails: the message; connected, title unchanged.
  emu::Board(0).Plug();
  boxes_->Clear();
  frame_->setWindowTitle("before");
  // The board's identity read fails, after the choice has been accepted.
  emu::Board(0).FailRead(1, emu::FaultKind::kFailAtOnce);
  ConnectWith([](CSelectDeive& choice) { choice.accept(); });
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"fail to Read Device ID."});
  EXPECT_EQ(Title(), "before");
  // The connection stays up even though the ID could not be read: DisConnenct is on and only the
  // title stays as it was.
  EXPECT_EQ(g_DeviceConnected.load(), 1);
  EXPECT_TRUE(frame_->Command("32772")->isEnabled());
}

TEST_F(MainFrameTest, CloseAndDisconnectRefusedWhileRunning) {
  ConnectWith([](CSelectDeive& choice) { choice.accept(); });
  ASSERT_EQ(g_DeviceConnected.load(), 1);
  g_ProtocolRunning.store(1);  // a console runs

  // close() returns false while the flag is set: the close is refused and the frame stays shown.
  EXPECT_FALSE(frame_->close());
  EXPECT_TRUE(frame_->isVisible());
  // DisConnenct is refused too; each refusal shows its own box, with captions that differ.
  frame_->Command("32772")->trigger();
  EXPECT_EQ(g_DeviceConnected.load(), 1);
  const auto calls = boxes_->Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].text, "VQ2640 is Running，Please Stop VQ2640");
  EXPECT_EQ(calls[0].caption, "Please Stop the Device");
  EXPECT_EQ(calls[0].flags, kMbOk | kMbIconExclamation);
  EXPECT_EQ(calls[1].text, "VQ2640 is Running，Please Stop VQ2640");
  EXPECT_EQ(calls[1].caption, "Please Stop");

  // Once the flag is cleared the same close goes through.
  g_ProtocolRunning.store(0);
  EXPECT_TRUE(frame_->close());
}

TEST(ApplicationStartTest, WithoutTheUsbLibraryShowsTheMessageAndEnds) {
  EnsureQApplication();
  ScopedMessageBoxRecorder boxes;
  Application application;
  // The first argument loads the USB library; a result of 0 makes Start show the message, build no
  // frame and return nonzero, so the console registration, nullptr here, is never needed.
  EXPECT_NE(application.Start([] { return 0; }, nullptr), 0);
  EXPECT_EQ(application.Frame(), nullptr);
  const auto calls = boxes->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "mpusbapi.dll file not fond！");
  EXPECT_EQ(calls[0].caption, "VQ2640 Developer Kits V1.00");
  EXPECT_EQ(calls[0].flags, unsigned{kMbOk});
}

TEST(ApplicationStartTest, WithTheLibraryShowsTheFrameWithItsConsoles) {
  EnsureQApplication();
  ScopedMessageBoxRecorder boxes;
  Application application;
  bool registered = false;
  ASSERT_EQ(application.Start(
                [] {
                  // Binds the emulator's entry points, so the frame talks to emulated boards; the
                  // second callback gets the main dialog to register consoles.
                  BindUsbEntryPoints(emu::EntryPoints());
                  return 1;
                },
                [&registered](CDialogMainA&) { registered = true; }),
            0);
  ASSERT_NE(application.Frame(), nullptr);
  EXPECT_TRUE(application.Frame()->isVisible());
  // The whole frame, title bar and borders included, lies in the screen's free area (the offscreen
  // screen is 800 x 800, its windows have borders), and the client is 1300 x 760 where that fits.
  QCoreApplication::processEvents();
  CMainFrame* frame = application.Frame();
  const QRect available = frame->screen()->availableGeometry();
  // The title bar and borders: the outer size minus the client size.
  const QSize decorations = frame->frameGeometry().size() - frame->size();
  EXPECT_TRUE(available.contains(frame->frameGeometry()))
      << frame->frameGeometry().x() << "," << frame->frameGeometry().y() << " " << frame->frameGeometry().width()
      << "x" << frame->frameGeometry().height();
  // The client is 1300 x 760, cut down to what fits in the free area once the borders are taken
  // off.
  EXPECT_EQ(frame->size(), QSize(1300, 760).boundedTo(available.size() - decorations));
  EXPECT_TRUE(registered);
  EXPECT_TRUE(boxes->Calls().empty());
  // VQ_SCREENSHOT=/path.png: a picture of the frame with a few records, to look at the layout.
  if (const char* path = std::getenv("VQ_SCREENSHOT")) {
    ResetTrace();
    for (int i = 0; i < 60; ++i) {
      // Each record is filled in the slot BeginTraceAppend returns and is added by
      // CommitTraceAppend, so each Begin is paired with a Commit.
      MessageRecord& record = BeginTraceAppend();
      record.time = 5000u + 37u * static_cast<uint32_t>(i);
      // Every third record, i = 0, 3, 6 and so on, has direction 0; the others 1.
      record.direction = static_cast<uint8_t>(i % 3 != 0);
      // i % 7 == 6 gives bus 3 (i = 6, 13), otherwise i % 5 == 4 gives 0 (i = 4, 9), and the rest
      // 1.
      record.busType = static_cast<uint8_t>(i % 7 == 6 ? 3 : i % 5 == 4 ? 0 : 1);
      record.info = 0x0005;
      const uint8_t bytes[] = {0xC1, 0x33, 0xF1, 0x81, 0x66, 0x00, 0x00, 0x00, 0x00, 0x00};
      std::copy(std::begin(bytes), std::end(bytes), record.data);
      CommitTraceAppend();
    }
    // The list fills only on a timer tick, so one is run before the picture is taken.
    application.Frame()->MainDialog()->OnTimer();
    application.Frame()->grab().save(QString::fromLocal8Bit(path));
    // Leaves the ring empty for the tests that follow.
    ResetTrace();
  }
}

}  // namespace
}  // namespace vq::test
