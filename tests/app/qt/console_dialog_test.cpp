// The console base against the emulated board: a small console whose logic has a one-register
// download, the plain exchange loop as its worker and a timer of its own that queues a frame.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/console_table.h"
#include "app/qt/console_dialog.h"
#include "app/qt/control_ids.h"
#include "app/qt/main_dialog.h"
#include "device/exchange_loop.h"
#include "tests/support/app_fixture.h"

namespace vq::test {
namespace {

const ConsoleCaptions kTestCaptions{"Test -- Device( %d ) Connected", "Test -- No device Connected"};

// The small console's logic: a one-register download, the plain exchange loop as its worker, and
// a loop timer the run starts that queues a frame.
class TestLogic : public ConsoleLogic {
 public:
  static constexpr int kLoopTimer = 1;
  explicit TestLogic(ConsoleTimers& timers)
      : ConsoleLogic(timers), loop_(AddPeriodicFrame(kLoopTimer, 1, [] {
          const uint8_t frame[] = {0x57, 0x3F, 0x05, 0x00, 0x03, 0x00, 0xC1, 0x33, 0xF1};
          QueueTxPacket(frame, sizeof frame);
        })) {}
  UiUpdate UpdateControls() override { return UiUpdate(); }
  bool DownloadRegisters() override { return !failDownload && WriteRegister(0x20, 0x55) != 0; }
  StartCommandBytes StartCommand() const override { return {0x83, 0x02, 0x00}; }
  WorkerBody Worker() override {
    if (noWorker) return WorkerBody();
    return [] { return RunExchangeLoop(WorkerHooks{}); };
  }
  UiUpdate OnRunStarting() override {
    loop_.Arm(50);
    return UiUpdate();
  }
  bool failDownload = false;
  bool noWorker = false;  // the worker cannot be started

 private:
  PeriodicFrame& loop_;
};

class TestConsole : public ConsoleDialog {
  TestLogic* logic_;  // first: the flags below refer to it

 public:
  explicit TestConsole(ConsoleHost* host)
      : ConsoleDialog(host, kTestCaptions),
        logic_(Adopt(std::make_unique<TestLogic>(Timers()))),
        failDownload(logic_->failDownload),
        noWorker(logic_->noWorker) {
    auto* layout = new QVBoxLayout(this);
    for (const char* id : {"1014", "1003", "1015", "2"}) {
      auto* button = new QPushButton(QString::fromLatin1(id), this);
      button->setObjectName(QString::fromLatin1(id));
      layout->addWidget(button);
    }
    connect(Find("1014"), &QPushButton::clicked, this, &ConsoleDialog::OnBnClickedSetAndRun);
    connect(Find("1003"), &QPushButton::clicked, this, &ConsoleDialog::OnBnClickedStop);
    connect(Find("2"), &QPushButton::clicked, this, &ConsoleDialog::OnBnClickedExit);
    AttachLogic();
  }

  QPushButton* Find(const char* id) { return findChild<QPushButton*>(QString::fromLatin1(id)); }
  QTimer* LoopTimer() { return Timers().Timer(TestLogic::kLoopTimer); }
  int workerEndedCalls = 0;
  bool& failDownload;
  bool& noWorker;

  void OnWorkerEnded() override {
    ++workerEndedCalls;
    ConsoleDialog::OnWorkerEnded();
  }
  // With `statusAfterWorkerEnd`, the status is read only once the worker has ended: a worker that
  // fails at once wins the race with the window.
  bool statusAfterWorkerEnd = false;
  void UpdateDeviceStatus() override {
    QElapsedTimer waited;
    waited.start();
    while (statusAfterWorkerEnd && !WorkerThreadObject().Finished() && waited.elapsed() < 3000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ConsoleDialog::UpdateDeviceStatus();
  }
};

// A console built as every console is: a logic object, a button table, and a status label its
// worker writes from the worker thread.
class StatusLogic;
uint32_t StatusWorker(StatusLogic& logic);

class StatusLogic : public ConsoleLogic {
 public:
  static constexpr int kStatus = 1200;
  explicit StatusLogic(ConsoleTimers& timers) : ConsoleLogic(timers) {}
  UiUpdate UpdateControls() override { return UiUpdate().SetText(kStatus, "Idle"); }
  bool DownloadRegisters() override { return true; }
  StartCommandBytes StartCommand() const override { return {0x83, 0x02, 0x00}; }
  WorkerBody Worker() override { return BindWorker(&StatusWorker, *this); }
  UiUpdate OnButton(int id) override {
    buttons.push_back(id);
    return UiUpdate().SetText(kStatus, "Button " + std::to_string(id));
  }
  std::vector<int> buttons;
};

uint32_t StatusWorker(StatusLogic& logic) {
  WorkerHooks hooks;
  hooks.onEnter = [&logic](ExchangeLoop&) {
    logic.PostUiUpdate(UiUpdate().SetText(StatusLogic::kStatus, "Running"));
  };
  hooks.onLeave = [&logic](ExchangeLoop&) {
    logic.PostUiUpdate(UiUpdate().SetText(StatusLogic::kStatus, "Stop"));
  };
  return RunExchangeLoop(hooks);
}

class StatusConsole : public ConsoleDialog {
 public:
  explicit StatusConsole(ConsoleHost* host)
      : ConsoleDialog(host, kTestCaptions), logic_(Adopt(std::make_unique<StatusLogic>(Timers()))) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Numbered(new QLabel(this), StatusLogic::kStatus));
    layout->addLayout(MakeButtons({{1014, "Set and Run", ButtonRole::kStart},
                                   {1003, "Stop", ButtonRole::kStop},
                                   {1015, "Send", ButtonRole::kRun},
                                   {1024, "Default Set", ButtonRole::kAction},
                                   {2, "Exit", ButtonRole::kExit}},
                                  2));
    AttachLogic();
  }
  StatusLogic& Logic() { return *logic_; }
  QString Status() { return findChild<QLabel*>(QString::number(StatusLogic::kStatus))->text(); }
  QPushButton* Find(int id) { return findChild<QPushButton*>(QString::number(id)); }

 private:
  StatusLogic* logic_;
};

constexpr int kConsoleButton = 1005;
constexpr int kOtherConsoleButton = 1011;

class ConsoleBaseTest : public AppQtTest {
 protected:
  void SetUp() override {
    AppQtTest::SetUp();
    main_ = std::make_unique<CDialogMainA>();
    main_->resize(1000, 700);
    main_->RegisterConsole(kConsoleButton, ConsoleFactoryOf<TestConsole>());
    main_->RegisterConsole(kOtherConsoleButton, ConsoleFactoryOf<TestConsole>());
  }
  void TearDown() override {
    StopWorker(UiEventPump());
    main_.reset();
    AppQtTest::TearDown();
  }

  TestConsole* Open(int button = kConsoleButton) {
    main_->OnConsoleButton(button);
    return static_cast<TestConsole*>(main_->Console(button));
  }

  // Starts the console on board 0 with a clean packet log.
  TestConsole* StartedConsole() {
    ConnectBoard(0);
    TestConsole* console = Open();
    emu::Board(0).ClearLog();
    console->Find("1014")->click();
    return console;
  }

  std::unique_ptr<CDialogMainA> main_;
};

TEST_F(ConsoleBaseTest, StatusFollowsConnectionAndRunFlag) {
  TestConsole* console = Open();
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->windowTitle(), "Test -- No device Connected");
  for (const char* id : {"1014", "1003", "1015"}) EXPECT_FALSE(console->Find(id)->isEnabled()) << id;

  g_DeviceNumber.store(1);
  g_DeviceConnected.store(1);
  console->UpdateDeviceStatus();
  EXPECT_EQ(console->windowTitle(), "Test -- Device( 1 ) Connected");
  EXPECT_TRUE(console->Find("1014")->isEnabled());
  EXPECT_FALSE(console->Find("1003")->isEnabled());
  EXPECT_FALSE(console->Find("1015")->isEnabled());
  EXPECT_TRUE(console->Find("2")->isEnabled());  // not a start or run button: left alone

  g_ProtocolRunning.store(1);
  console->UpdateDeviceStatus();
  EXPECT_FALSE(console->Find("1014")->isEnabled());
  EXPECT_TRUE(console->Find("1003")->isEnabled());
  EXPECT_TRUE(console->Find("1015")->isEnabled());
  g_ProtocolRunning.store(0);
}

TEST_F(ConsoleBaseTest, StartWritesResetDownloadAndStartThenRuns) {
  TestConsole* console = StartedConsole();
  ASSERT_EQ(g_ProtocolRunning.load(), 1);
  ASSERT_TRUE(emu::Board(0).WaitForWrite([](const auto& p) { return p[0] == CMD_POLL; }, 2000));

  const auto packets = emu::Board(0).WrittenPackets();
  ASSERT_GE(packets.size(), 6u);
  // Reset (0x0D=0, 0x0E=0x20, 0x0E=0), the download, the start packet, then the worker's polls.
  const std::vector<std::vector<uint8_t>> head = {
      {0x52, 0x0D, 0x00}, {0x52, 0x0E, 0x20}, {0x52, 0x0E, 0x00}, {0x52, 0x20, 0x55}};
  for (size_t i = 0; i < head.size(); ++i) {
    ASSERT_EQ(packets[i].size(), 4u) << i;
    EXPECT_EQ(std::vector<uint8_t>(packets[i].begin(), packets[i].begin() + 3), head[i]) << i;
  }
  EXPECT_EQ(packets[4], (std::vector<uint8_t>{0xB1, 0x83, 0x02, 0x00}));
  EXPECT_EQ(packets[5][0], CMD_POLL);
  EXPECT_TRUE(emu::Board(0).EngineRunning());

  EXPECT_TRUE(main_->TraceTimerActive());
  EXPECT_FALSE(console->Find("1014")->isEnabled());
  EXPECT_TRUE(console->Find("1003")->isEnabled());

  // A second Start while running sends nothing new.
  const size_t starts = PacketsOf(CMD_START).size();
  console->OnBnClickedSetAndRun();
  EXPECT_EQ(PacketsOf(CMD_START).size(), starts);
}

TEST_F(ConsoleBaseTest, StopEndsTheWorkerWhichSendsOneStopPacket) {
  TestConsole* console = StartedConsole();
  ASSERT_TRUE(console->LoopTimer()->isActive());
  console->Find("1003")->click();

  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  EXPECT_EQ(g_SendFrameRequest.load(), 0);
  EXPECT_FALSE(WorkerThreadObject().Started());
  ASSERT_EQ(PacketsOf(CMD_STOP).size(), 1u);
  EXPECT_EQ(emu::Board(0).WrittenPackets().back()[0], CMD_STOP);
  EXPECT_FALSE(console->LoopTimer()->isActive());
  EXPECT_TRUE(console->Find("1014")->isEnabled());
  EXPECT_FALSE(console->Find("1003")->isEnabled());

  // Stop again: nothing more reaches the board.
  const size_t written = emu::Board(0).WrittenCount();
  console->OnBnClickedStop();
  EXPECT_EQ(emu::Board(0).WrittenCount(), written);
}

TEST_F(ConsoleBaseTest, StartRefusals) {
  // Without a device: the plug-in box with the console's caption; nothing is written.
  TestConsole* console = Open();
  console->OnBnClickedSetAndRun();
  ASSERT_EQ(boxes_->Calls().size(), 1u);
  EXPECT_EQ(boxes_->Calls()[0].text,
            "Please Plug into USB wire (VQ2640 Eval Board Jump to SPI Mode)，\n click <Connect> in "
            "Main Operate Menu!");
  EXPECT_EQ(boxes_->Calls()[0].caption, "Device not Connect");
  EXPECT_EQ(boxes_->Calls()[0].flags, kMbOk | kMbIconExclamation);
  EXPECT_EQ(emu::Board(0).WrittenCount(), 0u);

  // A failed download: "Device Error !" / "Error", no start packet, no worker, no timer.
  boxes_->Clear();
  ConnectBoard(0);
  console->failDownload = true;
  console->OnBnClickedSetAndRun();
  ASSERT_EQ(boxes_->Calls().size(), 1u);
  EXPECT_EQ(boxes_->Calls()[0].text, "Device Error !");
  EXPECT_EQ(boxes_->Calls()[0].caption, "Error");
  EXPECT_TRUE(PacketsOf(CMD_START).empty());
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  EXPECT_FALSE(main_->TraceTimerActive());

  // A worker that cannot start: the engine is told to stop, and the console's own timers, started
  // for the run, stop with it.
  console->failDownload = false;
  console->noWorker = true;
  emu::Board(0).ClearLog();
  console->OnBnClickedSetAndRun();
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  EXPECT_EQ(PacketsOf(CMD_STOP).size(), 1u);
  EXPECT_FALSE(console->LoopTimer()->isActive());
  EXPECT_FALSE(main_->TraceTimerActive());
}

TEST_F(ConsoleBaseTest, CloseAndExitRefusedWhileRunningThenReenableButtons) {
  TestConsole* console = StartedConsole();
  ASSERT_TRUE(console->isVisible());
  EXPECT_FALSE(main_->Button(kOtherConsoleButton)->isEnabled());

  console->close();
  console->Find("2")->click();
  console->reject();  // Esc
  EXPECT_TRUE(console->isVisible());
  const auto calls = boxes_->Calls();
  ASSERT_EQ(calls.size(), 3u);
  for (const auto& call : calls) {
    EXPECT_EQ(call.text, "VQ2640 is Running，Please Stop VQ2640");
    EXPECT_EQ(call.caption, "Please Stop VQ2640");
    EXPECT_EQ(call.flags, kMbOk | kMbIconExclamation);
  }
  EXPECT_EQ(g_ProtocolRunning.load(), 1);

  console->Find("1003")->click();
  console->close();
  EXPECT_FALSE(console->isVisible());
  EXPECT_TRUE(main_->Button(kOtherConsoleButton)->isEnabled());
  EXPECT_TRUE(main_->Button(kConsoleButton)->isEnabled());
}

TEST_F(ConsoleBaseTest, WorkerEndingByItselfIsNoticedByTheNextListTimerTick) {
  // A second console that was opened and closed before: its window exists, so it is told too.
  TestConsole* other = Open(kOtherConsoleButton);
  other->close();

  ConnectBoard(0);
  TestConsole* console = Open();
  emu::Board(0).FailRead(3, emu::FaultKind::kFailAtOnce);
  console->Find("1014")->click();
  ASSERT_TRUE(PumpUntil([] { return WorkerThreadObject().Finished(); }));

  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"Device Error! Read 1"});
  EXPECT_EQ(PacketsOf(CMD_STOP).size(), 1u);
  // Until the list timer ticks the console still shows the running state.
  EXPECT_TRUE(console->LoopTimer()->isActive());
  // A Stop pressed now finds no worker and changes nothing: were Start enabled already, a new run
  // would inherit this run's timers, which only the tick stops.
  console->Find("1003")->click();
  EXPECT_TRUE(console->LoopTimer()->isActive());
  EXPECT_FALSE(console->Find("1014")->isEnabled());
  EXPECT_TRUE(console->Find("1003")->isEnabled());

  // A frame the loop timer queued before the failure stays queued, as a failed run leaves it (the
  // next Start clears it); what matters below is that nothing is queued once the worker is gone.
  g_SendFrameRequest.store(0);
  main_->OnTimer();
  EXPECT_FALSE(main_->TraceTimerActive());
  EXPECT_FALSE(WorkerThreadObject().Started());  // the finished worker was joined
  EXPECT_FALSE(console->LoopTimer()->isActive());
  EXPECT_TRUE(console->Find("1014")->isEnabled());
  EXPECT_FALSE(console->Find("1003")->isEnabled());
  EXPECT_EQ(console->workerEndedCalls, 1);
  EXPECT_EQ(other->workerEndedCalls, 1);

  // No frame is queued while no worker runs, and a new Start runs again.
  PumpUntil([] { return false; }, 120);
  EXPECT_EQ(g_SendFrameRequest.load(), 0);
  console->Find("1014")->click();
  EXPECT_EQ(g_ProtocolRunning.load(), 1);
  console->Find("1003")->click();
}

// A worker that fails at once may clear the run flag before Start shows the status: the window
// still shows the run it started (Start is not offered while the run's timers go on) until the
// list timer's tick shows its end.
TEST_F(ConsoleBaseTest, ARunWhoseWorkerEndsAtOnceIsShownUntilTheListTimerTicks) {
  ConnectBoard(0);
  TestConsole* console = Open();
  console->statusAfterWorkerEnd = true;
  emu::Board(0).FailRead(3, emu::FaultKind::kFailAtOnce);
  console->Find("1014")->click();
  console->statusAfterWorkerEnd = false;

  ASSERT_TRUE(WorkerThreadObject().Finished());
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  EXPECT_TRUE(console->LoopTimer()->isActive());
  EXPECT_FALSE(console->Find("1014")->isEnabled());
  EXPECT_TRUE(console->Find("1003")->isEnabled());
  EXPECT_TRUE(main_->TraceTimerActive());

  main_->OnTimer();
  EXPECT_FALSE(console->LoopTimer()->isActive());
  EXPECT_TRUE(console->Find("1014")->isEnabled());
  EXPECT_FALSE(console->Find("1003")->isEnabled());
}

// Holds a worker in its failure box until released, as a user who has not yet closed it.
class HoldingBoxService : public MessageBoxService {
 public:
  int Show(const MessageBoxCall&) override {
    std::unique_lock<std::mutex> lock(mutex_);
    shown_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    return kIdOk;
  }
  bool WaitShown() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [this] { return shown_; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool shown_ = false;
  bool released_ = false;
};

// A worker that failed clears the run flag before its box and its stop packet: a Start (or a
// disconnect) in that moment waits for it, so the old stop never follows the new start.
TEST_F(ConsoleBaseTest, StartWaitsForTheStopPacketOfAnEndingWorker) {
  ConnectBoard(0);
  TestConsole* console = Open();
  HoldingBoxService holder;
  SetMessageBoxService(&holder);
  emu::Board(0).FailRead(2, emu::FaultKind::kFailAtOnce);
  console->Find("1014")->click();
  ASSERT_TRUE(holder.WaitShown());
  ASSERT_EQ(g_ProtocolRunning.load(), 0);

  emu::Board(0).ClearLog();
  std::thread user([&holder] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    holder.Release();
  });
  console->OnBnClickedSetAndRun();
  user.join();
  SetMessageBoxService(&*boxes_);

  ASSERT_EQ(g_ProtocolRunning.load(), 1);
  const auto packets = emu::Board(0).WrittenPackets();
  ASSERT_GE(packets.size(), 2u);
  EXPECT_EQ(packets[0][0], CMD_STOP) << "the ending worker's stop goes out first";
  EXPECT_EQ(std::vector<uint8_t>(packets[1].begin(), packets[1].begin() + 3),
            (std::vector<uint8_t>{0x52, 0x0D, 0x00}));
  EXPECT_EQ(PacketsOf(CMD_STOP).size(), 1u);
}

TEST_F(ConsoleBaseTest, ConsoleButtonsOpenOneConsoleAtATime) {
  // Buttons without a console stay disabled; K Logic too.
  EXPECT_TRUE(main_->Button(kConsoleButton)->isEnabled());
  EXPECT_FALSE(main_->Button(1003)->isEnabled());
  EXPECT_FALSE(main_->Button(1017)->isEnabled());

  int created = 0;
  main_->RegisterConsole(1013, [&created](ConsoleHost* m) {
    ++created;
    return new TestConsole(m);
  });
  main_->OnConsoleButton(1013);
  ConsoleDialog* console = main_->Console(1013);
  ASSERT_NE(console, nullptr);
  EXPECT_TRUE(console->isVisible());
  EXPECT_TRUE(console->isWindow());
  for (const ConsoleEntry& entry : kConsoleTable) {
    EXPECT_EQ(main_->Button(entry.buttonId)->isEnabled(), entry.buttonId == 1013) << entry.buttonId;
  }

  // Pressing it again brings the same window back.
  console->hide();
  main_->OnConsoleButton(1013);
  EXPECT_EQ(main_->Console(1013), console);
  EXPECT_TRUE(console->isVisible());
  EXPECT_EQ(created, 1);

  console->close();
  EXPECT_TRUE(main_->Button(kConsoleButton)->isEnabled());
  EXPECT_FALSE(main_->Button(1017)->isEnabled());
}

TEST_F(ConsoleBaseTest, ButtonTableLogicAndWorkerPostsAreWiredByTheBase) {
  main_->RegisterConsole(1013, ConsoleFactoryOf<StatusConsole>());
  ConnectBoard(0);
  main_->OnConsoleButton(1013);
  auto* console = static_cast<StatusConsole*>(main_->Console(1013));
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(console->Status(), "Idle");
  EXPECT_TRUE(console->Find(1014)->isEnabled());
  EXPECT_FALSE(console->Find(1015)->isEnabled());
  EXPECT_TRUE(console->Find(1024)->isEnabled());

  console->Find(1014)->click();
  ASSERT_EQ(g_ProtocolRunning.load(), 1);
  EXPECT_TRUE(main_->TraceTimerActive());
  EXPECT_FALSE(console->Find(1014)->isEnabled());
  EXPECT_TRUE(console->Find(1015)->isEnabled());
  EXPECT_TRUE(PumpUntil([&] { return console->Status() == "Running"; })) << "posted by the worker";

  console->Find(1015)->click();
  EXPECT_EQ(console->Logic().buttons, std::vector<int>{1015});
  EXPECT_EQ(console->Status(), "Button 1015");

  console->Find(1003)->click();
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  EXPECT_TRUE(PumpUntil([&] { return console->Status() == "Stop"; }));
  console->Find(1024)->click();
  EXPECT_EQ(console->Logic().buttons, (std::vector<int>{1015, 1024}));
  EXPECT_FALSE(console->Find(1015)->isEnabled());
}

}  // namespace
}  // namespace vq::test
