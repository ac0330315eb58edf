// The console logic base: the shared panel answers its own controls first, updates posted from a
// worker thread reach the window's poster in order (or nowhere once it has gone), the one Start
// sequence against the emulated board, the periodic frames and the Send guard.
#include "app/console_logic.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/console_table.h"
#include "tests/support/exchange_loop_fixture.h"

namespace vq {
namespace {

// A panel owning controls 10 and 11; every event it gets becomes a text "panel".
class TwoControlPanel : public ControlPanel {
 public:
  // Only ids 10 and 11 are claimed, so the tests' third id, 12, must fall through to the logic's
  // own handlers.
  bool Owns(int id) const override { return id == 10 || id == 11; }
  UiUpdate ShowAll() const override { return UiUpdate(); }
  UiUpdate OnTextChanged(int id, const std::string&) override { return Mark(id); }
  UiUpdate OnFocusLost(int id, const std::string&) override { return Mark(id); }
  UiUpdate OnClicked(int id, bool) override { return Mark(id); }
  UiUpdate OnSelectionChanged(int id, int) override { return Mark(id); }

 private:
  // Writes "panel" as the control's text, so a test reads which side answered from the update
  // alone.
  static UiUpdate Mark(int id) { return UiUpdate().SetText(id, "panel"); }
};

class TestLogic : public ConsoleLogic {
 public:
  // The panel is a member installed at construction, so it lives exactly as long as the logic that
  // routes to it.
  explicit TestLogic(ConsoleTimers& timers) : ConsoleLogic(timers) { SetPanel(&panel_); }
  UiUpdate UpdateControls() override { return UiUpdate(); }
  bool DownloadRegisters() override { return true; }
  StartCommandBytes StartCommand() const override { return {}; }
  WorkerBody Worker() override { return WorkerBody(); }

 protected:
  UiUpdate OnOwnTextChanged(int id, const std::string&) override { return Own(id); }
  UiUpdate OnOwnFocusLost(int id, const std::string&) override { return Own(id); }
  UiUpdate OnOwnClicked(int id, bool) override { return Own(id); }
  UiUpdate OnOwnSelectionChanged(int id, int) override { return Own(id); }

 private:
  static UiUpdate Own(int id) { return UiUpdate().SetText(id, "own"); }
  TwoControlPanel panel_;
};

// For each of the four event kinds, ids 10 and 11 must come back "panel" and id 12 "own". This
// shows the logic asks the panel's Owns before falling back to its own handlers.
TEST(ConsoleLogic, PanelControlsGoToThePanelOthersToTheConsole) {
  FakeConsoleTimers timers;
  TestLogic logic(timers);
  for (int id : {10, 11, 12}) {
    const std::string expected = id == 12 ? "own" : "panel";
    EXPECT_EQ(logic.OnTextChanged(id, "1").Text(id), expected) << id;
    EXPECT_EQ(logic.OnFocusLost(id, "1").Text(id), expected) << id;
    EXPECT_EQ(logic.OnClicked(id, true).Text(id), expected) << id;
    EXPECT_EQ(logic.OnSelectionChanged(id, 0).Text(id), expected) << id;
  }
}

TEST(ConsoleLogic, PostsFromAWorkerThreadReachThePosterInOrderAndNothingOnceDetached) {
  FakeConsoleTimers timers;
  TestLogic logic(timers);
  // No poster is attached yet. The exact count of 100 checked below proves this post was dropped
  // rather than held back.
  logic.PostUiUpdate(UiUpdate().SetText(1, "before any window"));  // dropped, no crash

  RecordingUiPoster poster;
  logic.SetUiPoster(&poster);
  // All 100 posts come from one other thread. The join makes every post happen while the poster is
  // attached.
  std::thread worker([&logic] {
    for (int i = 0; i < 100; ++i) logic.PostUiUpdate(UiUpdate().SetText(1, std::to_string(i)));
  });
  worker.join();
  // Once detached, the "after" post reaches no one; the count of exactly 100 checks that as well.
  logic.SetUiPoster(nullptr);
  logic.PostUiUpdate(UiUpdate().SetText(1, "after"));

  const std::vector<UiUpdate> updates = poster.Updates();
  ASSERT_EQ(updates.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(updates[i].Text(1), std::to_string(i));
}

// ---- The Start sequence -------------------------------------------------------------------------

// A console whose steps the tests choose: a one-register download, the plain exchange loop, and a
// periodic frame its run arms. Control 50 is enabled while it runs.
class SequenceLogic : public ConsoleLogic {
 public:
  // This control is enabled by OnRunStarting and disabled by OnTimersStopped, so its Enabled value
  // in an update shows which of the two answered last.
  static constexpr int kRunOnly = 50;
  static constexpr int kFrameTimer = 7;
  explicit SequenceLogic(ConsoleTimers& timers)
      : ConsoleLogic(timers), frame_(AddPeriodicFrame(kFrameTimer, 50, [this] { ++queued; })) {}

  UiUpdate UpdateControls() override { return UiUpdate(); }
  bool DownloadRegisters() override {
    ++downloads;
    // WriteRegister runs even when failDownload is set. A failed download therefore still writes
    // its one register packet before Start sees false.
    return WriteRegister(0x20, 0x55) != 0 && !failDownload;
  }
  // The tests expect the start packet to open with 0xB1 followed by these first two bytes.
  StartCommandBytes StartCommand() const override { return {0x83, kEngineUart, 0x00}; }
  WorkerBody Worker() override {
    // An empty WorkerBody stands for a worker that cannot be started.
    if (noWorker) return WorkerBody();
    return [] { return RunExchangeLoop(WorkerHooks{}); };
  }
  EngineReset ResetKind() const override { return reset; }
  UiUpdate OnRunStarting() override {
    ++runStarts;
    // Arming here lets the tests check that a Start arms the frame and that Stop or StopTimers
    // disarms it.
    frame_.Arm(200);
    return UiUpdate().Enable(kRunOnly, true);
  }
  const char* NotConnectedCaption() const override { return "Device Not Connect"; }
  MessageBoxCall DownloadError() const override { return {"Write Device Error", "Device Error", kMbOk}; }
  bool ReportsFailedStartPacket() const override { return checksStartPacket; }

  using ConsoleLogic::MayQueue;
  PeriodicFrame& Frame() { return frame_; }

  EngineReset reset = EngineReset::kProtocolEngine;
  bool failDownload = false;
  bool noWorker = false;
  bool checksStartPacket = false;
  int downloads = 0;
  int runStarts = 0;
  int queued = 0;
  // Counts Stops that found no worker, through OnStopWithoutWorker.
  int stopsWithoutWorker = 0;

 protected:
  UiUpdate OnTimersStopped() override { return UiUpdate().Enable(kRunOnly, false); }
  UiUpdate OnStopWithoutWorker() override {
    ++stopsWithoutWorker;
    return UiUpdate();
  }

 private:
  PeriodicFrame& frame_;
};

class StartSequenceTest : public test::ExchangeLoopTest {
 protected:
  // Each test starts connected, with no long transfer pending and an empty board log, so Heads
  // sees only this test's writes.
  void SetUp() override {
    ExchangeLoopTest::SetUp();
    g_DeviceConnected.store(1);
    g_MultiFrameSendPending.store(0);
    board().ClearLog();
  }
  void TearDown() override {
    ExchangeLoopTest::TearDown();
    g_DeviceConnected.store(0);
  }

  UiUpdate Start() {
    // The callback stands for the window's list timer; tests count how often a Start starts it.
    return logic_.Start([this] { ++listTimerStarts_; }).update;
  }
  static std::vector<test::Packet> Heads() {
    std::vector<test::Packet> heads;
    // Keeps only the first three bytes of each written packet, so the tests compare packet heads
    // and nothing after them.
    for (const test::Packet& p : board().WrittenPackets()) heads.emplace_back(p.begin(), p.begin() + 3);
    return heads;
  }

  FakeConsoleTimers timers_;
  SequenceLogic logic_{timers_};
  int listTimerStarts_ = 0;
};

TEST_F(StartSequenceTest, ResetDownloadStartPacketWorkerThenTheListTimerAndStopEndsThem) {
  const test::Packet download{0x52, 0x20, 0x55}, start{0xB1, 0x83, 0x02};
  const test::Packet reset0{0x52, 0x0D, 0x00}, reset1{0x52, 0x0E, 0x20}, reset2{0x52, 0x0E, 0x00},
      j1850Reset{0x52, 0x0E, 0x10};
  // Each reset kind with the packets that must open the log. The protocol engine reset comes
  // before the download, the J1850 reset comes after it, and kNone writes no reset at all.
  const struct {
    EngineReset reset;
    std::vector<test::Packet> head;
  } cases[] = {
      {EngineReset::kProtocolEngine, {reset0, reset1, reset2, download, start}},
      {EngineReset::kJ1850Engine, {download, reset0, j1850Reset, start}},
      {EngineReset::kNone, {download, start}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.reset));
    board().ClearLog();
    listTimerStarts_ = 0;
    logic_.reset = c.reset;
    const UiUpdate started = Start();
    ASSERT_EQ(g_ProtocolRunning.load(), 1);
    EXPECT_TRUE(started.boxes.empty());
    EXPECT_EQ(started.Enabled(SequenceLogic::kRunOnly), true);
    EXPECT_EQ(listTimerStarts_, 1);
    EXPECT_TRUE(logic_.Frame().Armed());
    // Waits for the worker's first poll, so the whole start sequence is in the log before its head
    // is compared. Polls follow it, hence the strict size check.
    ASSERT_TRUE(board().WaitForWrite(test::IsPoll, test::kWaitMs));
    const std::vector<test::Packet> heads = Heads();
    ASSERT_GT(heads.size(), c.head.size());
    EXPECT_EQ(std::vector<test::Packet>(heads.begin(), heads.begin() + c.head.size()), c.head);

    // A second Start while running writes nothing and answers nothing.
    const size_t written = board().WrittenCount();
    // A second Start while running returns an empty update and leaves downloads at 1, so
    // DownloadRegisters was not called again.
    EXPECT_TRUE(Start().Empty());
    EXPECT_EQ(logic_.downloads, 1);

    // Stop must clear the run flag, join the worker, write a stop packet last, disarm the frame
    // and return OnTimersStopped's answer.
    const StopOutcome stopped = logic_.Stop();
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(g_ProtocolRunning.load(), 0);
    EXPECT_FALSE(g_WorkerThread.Started());
    EXPECT_GT(board().WrittenCount(), written);
    EXPECT_TRUE(test::IsStop(board().WrittenPackets().back()));
    EXPECT_FALSE(logic_.Frame().Armed());
    EXPECT_EQ(stopped.update.Enabled(SequenceLogic::kRunOnly), false);
    // Reset so the next case again expects exactly one download.
    logic_.downloads = 0;
  }
  // Stop again: no worker, nothing written, only the console's own answer to it.
  const size_t written = board().WrittenCount();
  // The last case's Stop left no worker. This Stop reports false, writes nothing and calls
  // OnStopWithoutWorker exactly once.
  EXPECT_FALSE(logic_.Stop().stopped);
  EXPECT_EQ(board().WrittenCount(), written);
  EXPECT_EQ(logic_.stopsWithoutWorker, 1);
}

// Without a device, Start answers with one box whose caption comes from NotConnectedCaption. It
// neither writes to the board nor calls DownloadRegisters.
TEST_F(StartSequenceTest, WithoutADeviceOnlyThePlugInBoxWithTheConsolesCaption) {
  g_DeviceConnected.store(0);
  const UiUpdate update = Start();
  ASSERT_EQ(update.boxes.size(), 1u);
  EXPECT_EQ(update.boxes[0].text, kPlugInDeviceText);
  EXPECT_EQ(update.boxes[0].caption, "Device Not Connect");
  EXPECT_EQ(update.boxes[0].flags, kMbOk | kMbIconExclamation);
  EXPECT_EQ(board().WrittenCount(), 0u);
  EXPECT_EQ(logic_.downloads, 0);
}

TEST_F(StartSequenceTest, AFailedDownloadEndsStartWithTheConsolesBoxAndDropsWhatAFailedRunLeft) {
  // These flags are set as a failed earlier run could leave them. Start must clear all three even
  // though it ends at the download.
  g_SendFrameRequest.store(1);
  g_MultiFrameSendPending.store(1);
  g_RegWriteRequest.store(1);
  logic_.failDownload = true;
  const UiUpdate update = Start();
  ASSERT_EQ(update.boxes.size(), 1u);
  EXPECT_EQ(update.boxes[0].text, "Write Device Error");
  EXPECT_EQ(update.boxes[0].caption, "Device Error");
  EXPECT_EQ(Count([](const test::Packet& p) { return p[0] == CMD_START; }), 0u);
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  EXPECT_EQ(logic_.runStarts, 0);
  EXPECT_EQ(listTimerStarts_, 0);
  EXPECT_FALSE(logic_.Frame().Armed());
  // Nothing a failed run left goes out in a later one, whether this Start got that far or not.
  EXPECT_EQ(g_SendFrameRequest.load(), 0);
  EXPECT_EQ(g_MultiFrameSendPending.load(), 0);
  EXPECT_EQ(g_RegWriteRequest.load(), 0);
}

TEST_F(StartSequenceTest, AFailedStartPacketEndsStartOnlyForAConsoleThatChecksIt) {
  // Runs checked first and then unchecked. The checked case leaves no worker, and the unchecked
  // case stops its own run so each pass starts clean.
  for (bool checked : {true, false}) {
    SCOPED_TRACE(checked ? "checked" : "unchecked");
    board().ClearLog();
    logic_.checksStartPacket = checked;
    logic_.runStarts = 0;
    listTimerStarts_ = 0;
    // The reset's three writes and the download's one go through; the start packet fails.
    board().FailWrite(5, emu::FaultKind::kFailAtOnce);
    const UiUpdate update = Start();
    if (checked) {
      ASSERT_EQ(update.boxes.size(), 1u);
      EXPECT_EQ(update.boxes[0].text, "Write Device Error");
      EXPECT_EQ(g_ProtocolRunning.load(), 0);
      EXPECT_FALSE(g_WorkerThread.Started());
      EXPECT_EQ(logic_.runStarts, 0);
      EXPECT_EQ(listTimerStarts_, 0);
      // Four writes means the reset's three and the download's one; the failed start packet is not
      // counted as written.
      EXPECT_EQ(board().WrittenCount(), 4u);
    } else {
      EXPECT_TRUE(update.boxes.empty());
      EXPECT_EQ(g_ProtocolRunning.load(), 1);
      EXPECT_EQ(logic_.runStarts, 1);
      EXPECT_EQ(listTimerStarts_, 1);
      logic_.Stop();
    }
  }
}

// With no worker, Start still runs OnRunStarting, then writes a stop packet right after the start
// packet. It stops the run's timers without ever starting the list timer.
TEST_F(StartSequenceTest, AWorkerThatCannotStartGetsItsStopPacketAndTheRunsTimersStop) {
  logic_.noWorker = true;
  const UiUpdate update = Start();
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  EXPECT_EQ(logic_.runStarts, 1);
  EXPECT_FALSE(logic_.Frame().Armed()) << "armed for the run, stopped with it";
  EXPECT_EQ(update.Enabled(SequenceLogic::kRunOnly), false) << "the stop's answer comes last";
  EXPECT_TRUE(update.boxes.empty());
  EXPECT_EQ(listTimerStarts_, 0);
  const std::vector<test::Packet> written = board().WrittenPackets();
  ASSERT_GE(written.size(), 2u);
  EXPECT_EQ(written[written.size() - 2][0], CMD_START);
  EXPECT_TRUE(test::IsStop(written.back())) << "the engine does not keep running";
}

// ---- Periodic frames and the Send guard -----------------------------------------------------

class PeriodicFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ProtocolRunning.store(1);  // as if a worker ran
    g_SendFrameRequest.store(0);
    g_MultiFrameSendPending.store(0);
  }
  void TearDown() override {
    g_ProtocolRunning.store(0);
    g_SendFrameRequest.store(0);
    g_MultiFrameSendPending.store(0);
  }
  FakeConsoleTimers timers_;
  SequenceLogic logic_{timers_};
};

TEST_F(PeriodicFrameTest, RunsAtLeastItsMinimumAndTicksOnlyWithAWorkerAndAFreeMailbox) {
  PeriodicFrame& frame = logic_.Frame();
  // A period of 0 is raised to the 50 given when the frame was added.
  frame.Arm(0);
  EXPECT_EQ(timers_.Period(SequenceLogic::kFrameTimer), 50) << "an empty period never spins a timer";
  frame.Arm(300);
  EXPECT_EQ(timers_.Period(SequenceLogic::kFrameTimer), 300);

  // A tick for another timer id must not reach this frame's callback.
  logic_.OnTimer(SequenceLogic::kFrameTimer + 1);
  EXPECT_EQ(logic_.queued, 0) << "another timer's tick";
  logic_.OnTimer(SequenceLogic::kFrameTimer);
  EXPECT_EQ(logic_.queued, 1);
  // A set send-request flag means a frame still waits in the mailbox, so the tick queues nothing.
  g_SendFrameRequest.store(1);
  logic_.OnTimer(SequenceLogic::kFrameTimer);
  EXPECT_EQ(logic_.queued, 1) << "a frame still waits";
  g_SendFrameRequest.store(0);
  g_ProtocolRunning.store(0);
  logic_.OnTimer(SequenceLogic::kFrameTimer);
  EXPECT_EQ(logic_.queued, 1) << "no worker";

  // StopTimers disarms the frame and returns OnTimersStopped's update, which disables the run-only
  // control.
  const UiUpdate stopped = logic_.StopTimers();
  EXPECT_FALSE(frame.Armed());
  EXPECT_EQ(stopped.Enabled(SequenceLogic::kRunOnly), false);
}

// Each row sets the run flag and the two pending flags, names the slot the caller waits on, and
// expects MayQueue's answer and whether a plug-in box is added. For example, "a frame waits, not a
// transfer" is allowed because only the slot named by the wait blocks. Without a worker the call
// always refuses with the box.
TEST_F(PeriodicFrameTest, TheSendGuardRefusesWithThePlugInBoxOrSilentlyWhileItsSlotWaits) {
  const struct {
    const char* name;
    bool running, frameWaits, transferWaits;
    SendWait wait;
    bool allowed, box;
  } cases[] = {
      {"no worker", false, false, false, SendWait::kNothing, false, true},
      {"no worker, a frame waits", false, true, false, SendWait::kQueuedFrame, false, true},
      {"free", true, false, false, SendWait::kQueuedFrame, true, false},
      {"a frame waits, the queueing call refuses it", true, true, false, SendWait::kNothing, true, false},
      {"a frame waits", true, true, false, SendWait::kQueuedFrame, false, false},
      {"a transfer waits", true, false, true, SendWait::kLongTransfer, false, false},
      {"a frame waits, not a transfer", true, true, false, SendWait::kLongTransfer, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_ProtocolRunning.store(c.running ? 1 : 0);
    g_SendFrameRequest.store(c.frameWaits ? 1 : 0);
    g_MultiFrameSendPending.store(c.transferWaits ? 1 : 0);
    UiUpdate update;
    // The caption passed here is the one the plug-in box must carry.
    EXPECT_EQ(SequenceLogic::MayQueue(update, "Device not connect!", c.wait), c.allowed);
    ASSERT_EQ(update.boxes.size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(update.boxes[0].text, kPlugInDeviceText);
      EXPECT_EQ(update.boxes[0].caption, "Device not connect!");
      EXPECT_EQ(update.boxes[0].flags, kMbOk | kMbIconExclamation);
    }
  }
}

}  // namespace
}  // namespace vq
