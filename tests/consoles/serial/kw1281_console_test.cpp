// The KW1281 console without a window: its blocks with the worker's counter, the keep-alive that
// waits for the link, the Send that waits for the keep-alive's answer, and its entry fields.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <functional>
#include <thread>

#include "consoles/serial/kw1281_console.h"
#include "device/trace_ring.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/message_box.h"
#include "consoles/serial/kline_worker.h"
#include "tests/consoles/serial/uart_consoles_fixture.h"

namespace vq {
namespace {

using test::Bytes;
using test::Range;
using namespace kw1281_ids;

TEST(Kw1281Block, LenCounterDataEtx) {
  const struct {
    const char* name;
    uint8_t counter;
    Bytes data;
    Bytes expected;
  } cases[] = {
      {"ACK", 0x06, {0x09}, {0x03, 0x06, 0x09, 0x03}},
      {"no data", 0x00, {}, {0x02, 0x00, 0x03}},
      {"three bytes", 0x10, {0x29, 0x01, 0x02}, {0x05, 0x10, 0x29, 0x01, 0x02, 0x03}},
      {"counter FF", 0xFF, {0x09}, {0x03, 0xFF, 0x09, 0x03}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Kw1281Block(c.counter, c.data), c.expected);
  }
  // The longest block: LEN 0xFF. Longer data never wraps LEN past 255: it is not taken.
  const Bytes longest = Kw1281Block(1, Bytes(253, 0xAA));
  EXPECT_EQ(longest.size(), 256u);
  EXPECT_EQ(longest.front(), 0xFF);
  EXPECT_EQ(Kw1281Block(1, Bytes(255, 0xAA)), longest);
  EXPECT_EQ(Kw1281LenByte(255), 0xFF);
}

TEST(Kw1281KeepAliveWait, WaitsForTwoRecordsOnARisingCounter) {
  Kw1281KeepAliveWait wait;
  EXPECT_FALSE(wait.Blocks(10)) << "no keep-alive sent";
  wait.Sent(100000);  // the ring is full: its count stays at 100000, the numbers go on
  EXPECT_TRUE(wait.Blocks(100000));
  EXPECT_TRUE(wait.Blocks(100001));
  EXPECT_FALSE(wait.Blocks(100002));
  EXPECT_FALSE(wait.Pending()) << "the mark is cleared once the answer is in";
  EXPECT_FALSE(wait.Blocks(100002));

  wait.Sent(500);
  EXPECT_FALSE(wait.Blocks(1)) << "numbers started again (trace emptied): no endless wait";

  // Across the numbers' wrap the answer is still awaited: the number after the last one is
  // 100001, two records on it is 100002.
  wait.Sent(kTraceLastNumber);
  EXPECT_TRUE(wait.Blocks(kTraceCapacity + 1));
  EXPECT_FALSE(wait.Blocks(kTraceCapacity + 2));
  wait.Sent(kTraceLastNumber - 1);
  EXPECT_TRUE(wait.Blocks(kTraceLastNumber));
  EXPECT_FALSE(wait.Blocks(kTraceCapacity + 1));
}

class Kw1281ConsoleTest : public test::MailboxTest {
 protected:
  void SetUp() override {
    MailboxTest::SetUp();
    g_KW1281BlockCounter = 0;
    g_KW1281LinkUp = 0;
    savedSequence_ = g_TraceSequence.load();
  }
  void TearDown() override {
    MailboxTest::TearDown();
    g_KW1281LinkUp = 0;
    g_TraceSequence = savedSequence_;
  }
  FakeConsoleTimers timers;
  Kw1281Console console{timers};
  int32_t savedSequence_ = 1;
};

TEST_F(Kw1281ConsoleTest, SendQueuesTheBlockWithTheWorkersCounter) {
  g_KW1281BlockCounter = 0x06;  // a reply whose byte 1 was 0x05
  EXPECT_TRUE(console.OnBnClickedSend().Empty());
  EXPECT_EQ(Queued(), (Bytes{0x57, 0x3F, 0x06, 0x00, 0x04, 0x00, 0x03, 0x06, 0x09, 0x03}));
  EXPECT_TRUE(timers.IsRunning(kKw1281KeepAliveTimerId));
  EXPECT_EQ(timers.Period(kKw1281KeepAliveTimerId), 500);
  EXPECT_TRUE(console.KeepAliveArmed());
  // A second click while the block waits changes nothing.
  g_KW1281BlockCounter = 0x20;
  console.OnBnClickedSend();
  EXPECT_EQ(Queued()[7], 0x06);
  EXPECT_EQ(timers.SetCount(kKw1281KeepAliveTimerId), 1);
}

TEST_F(Kw1281ConsoleTest, InitializationQueuesAnEmpty5BaudFrameAndTakesTheLinkDown) {
  g_KW1281LinkUp = 1;
  const UiUpdate update = console.OnBnClickedInitialization();
  EXPECT_EQ(Queued(), (Bytes{0x57, 0x3F, 0x02, 0x00, 0x00, 0x20}));
  EXPECT_EQ(g_KW1281LinkUp.load(), 0);
  EXPECT_TRUE(timers.IsRunning(kKw1281KeepAliveTimerId));
  EXPECT_EQ(update.Enabled(kKeepAliveEnable), false);
  // Not running: the box, and the link is down all the same.
  WorkerTakes();
  g_ProtocolRunning = 0;
  g_KW1281LinkUp = 1;
  const UiUpdate refused = console.OnBnClickedInitialization();
  EXPECT_EQ(refused.BoxTexts().size(), 1u);
  EXPECT_EQ(refused.boxes[0].caption, "Device Not Connect");
  EXPECT_EQ(g_KW1281LinkUp.load(), 0);
  EXPECT_TRUE(Queued().empty());
}

TEST_F(Kw1281ConsoleTest, KeepAliveGoesOutOnlyWhileTheLinkIsUp) {
  console.OnBnClickedInitialization();
  WorkerTakes();
  console.OnTimer(kKw1281KeepAliveTimerId);
  EXPECT_TRUE(Queued().empty()) << "link down";

  g_KW1281LinkUp = 1;
  g_KW1281BlockCounter = 0x02;
  console.OnTimer(kKw1281KeepAliveTimerId);
  EXPECT_EQ(Queued(), (Bytes{0x57, 0x3F, 0x06, 0x00, 0x04, 0x00, 0x03, 0x02, 0x09, 0x03}));
  WorkerTakes();
  console.OnTextChanged(kKeepAliveData, "09 01 02");
  console.OnTimer(kKw1281KeepAliveTimerId);
  EXPECT_EQ(Queued(), (Bytes{0x57, 0x3F, 0x08, 0x00, 0x06, 0x00, 0x05, 0x02, 0x09, 0x01, 0x02, 0x03}));

  // No worker: the tick queues nothing, whatever the link flag says.
  WorkerTakes();
  g_ProtocolRunning = 0;
  console.OnTimer(kKw1281KeepAliveTimerId);
  console.OnTimer(kKw1281LoopTimerId);
  EXPECT_TRUE(Queued().empty());
}

TEST_F(Kw1281ConsoleTest, SendRightAfterAKeepAliveWaitsForItsAnswer) {
  g_KW1281LinkUp = 1;
  g_TraceSequence = 100;
  console.OnTimer(kKw1281KeepAliveTimerId);
  WorkerTakes();
  g_TraceSequence = 101;  // the keep-alive is in the trace, its answer not yet
  console.OnBnClickedSend();
  EXPECT_TRUE(Queued().empty());
  g_TraceSequence = 102;
  console.OnBnClickedSend();
  EXPECT_FALSE(Queued().empty());
}

TEST_F(Kw1281ConsoleTest, LoopSendsTheCurrentBlockOnTimer2AndStopEndsEverything) {
  console.OnBnClickedSend();  // arms the keep-alive
  WorkerTakes();
  console.OnClicked(kLoop, true);
  console.OnTextChanged(kLoopPeriod, "250");
  console.OnBnClickedSend();
  EXPECT_FALSE(timers.IsRunning(kKw1281KeepAliveTimerId)) << "a Send kills the armed keep-alive";
  EXPECT_EQ(timers.Period(kKw1281LoopTimerId), 250);
  WorkerTakes();
  g_KW1281BlockCounter = 0x11;
  console.OnTimer(kKw1281LoopTimerId);
  EXPECT_EQ(Queued(), (Bytes{0x57, 0x3F, 0x06, 0x00, 0x04, 0x00, 0x03, 0x11, 0x09, 0x03}));

  g_KW1281LinkUp = 1;
  const UiUpdate stopped = console.StopTimers();
  EXPECT_FALSE(timers.IsRunning(kKw1281LoopTimerId));
  EXPECT_FALSE(timers.IsRunning(kKw1281KeepAliveTimerId));
  EXPECT_EQ(g_KW1281LinkUp.load(), 0);
  EXPECT_EQ(stopped.Enabled(kKeepAliveEnable), true);
}

TEST_F(Kw1281ConsoleTest, EntryFieldsAndTheirLimits) {
  UiUpdate update = console.OnTextChanged(kData, "29 01 02");
  EXPECT_EQ(console.data, (Bytes{0x29, 0x01, 0x02}));
  EXPECT_EQ(update.Text(kLenByte), "05");
  EXPECT_EQ(update.Text(kDlc), "3");

  // 254 bytes: LEN would wrap, so the 254th byte is refused with the data-length box.
  update = console.OnTextChanged(kData, std::string(254 * 2, 'A'));
  EXPECT_EQ(console.data.size(), 253u);
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"Frame Data Length <256"});
  EXPECT_EQ(update.Text(kLenByte), "FF");
  EXPECT_EQ(update.Text(kDlc), "253");

  update = console.OnTextChanged(kKeepAliveData, std::string(16 * 2, '1'));
  EXPECT_TRUE(update.BoxTexts().empty());
  update = console.OnTextChanged(kKeepAliveData, std::string(17 * 2, '1'));
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"Data Length <16"});
  EXPECT_EQ(console.keepAliveData.size(), 16u);

  update = console.OnTextChanged(kLoopPeriod, "0");
  EXPECT_EQ(console.loopPeriodMs, 1);
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"Minimum: 1ms!"});
  EXPECT_FALSE(update.Text(kLoopPeriod).has_value()) << "the edit keeps what was typed";

  console.OnTextChanged(kKeepAlivePeriod, "150");
  update = console.OnFocusLost(kKeepAlivePeriod, "150");
  EXPECT_EQ(console.keepAlivePeriodMs, 200);
  EXPECT_EQ(update.Text(kKeepAlivePeriod), "200");
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"Minimum: 200ms"});
}

TEST_F(Kw1281ConsoleTest, FirstShowAndDefaults) {
  const UiUpdate shown = console.UpdateControls();
  EXPECT_EQ(shown.Selection(kInitType), 2);
  EXPECT_EQ(shown.Enabled(kInitType), false);
  EXPECT_EQ(shown.Text(kData), "09 ");
  EXPECT_EQ(shown.Text(kLenByte), "03");
  EXPECT_EQ(shown.Text(kLoopPeriod), "100");
  EXPECT_EQ(shown.Text(kKeepAlivePeriod), "500");
  EXPECT_EQ(shown.Checked(kKeepAliveEnable), true);
  EXPECT_EQ(shown.Selection(kline_ids::kBaudCombo), 6);
  EXPECT_EQ(console.StartMode(), 0x83);
  g_KW1281BlockCounter = 9;
  console.OnRunStarting();
  EXPECT_EQ(g_KW1281BlockCounter.load(), 0);
}

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// The worker, not the monitor, takes the link up: on the emulated KW1281 ECU the initialisation's
// report sets the link and the ECU's blocks set the counter, with no list drawn at all.
class Kw1281OnBoard : public test::BoardTest {
 protected:
  void TearDown() override {
    StopWorker();
    g_KW1281LinkUp = 0;
    BoardTest::TearDown();
  }
  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 400; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }
  ScopedMessageBoxRecorder boxes;
  FakeConsoleTimers timers;
  Kw1281Console console{timers};
};

TEST_F(Kw1281OnBoard, TheWorkerTakesTheLinkUpAndFollowsTheEcusCounter) {
  g_KW1281LinkUp = 1;  // left by an earlier run
  ASSERT_EQ(console.WriteKW1281Registers(), 1);
  const StartCommandBytes start = console.StartCommand();
  ASSERT_EQ(SendStartCommand(start.mode, start.family, start.extra), 1);
  console.OnRunStarting();
  EXPECT_EQ(g_KW1281LinkUp.load(), 0);
  ASSERT_TRUE(StartWorker(console.Worker()));

  console.OnBnClickedInitialization();
  ASSERT_TRUE(WaitFor([] { return g_KW1281LinkUp.load() == 1 && g_KW1281BlockCounter.load() == 2; }));
  // The keep-alive tick sends 03 02 09 03; the ECU's next identification block has counter 3.
  ASSERT_TRUE(WaitFor([] { return g_SendFrameRequest.load() == 0; }));
  console.OnTimer(kKw1281KeepAliveTimerId);
  ASSERT_TRUE(WaitFor([] { return g_KW1281BlockCounter.load() == 4; }));
  const std::vector<emu::FifoFrame> frames = emu::Board().FifoFrames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1].bytes, (Bytes{0x03, 0x02, 0x09, 0x03}));
  EXPECT_TRUE(boxes->Texts().empty());
}

}  // namespace
}  // namespace vq
