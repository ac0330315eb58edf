// The K-line workers against the emulated board: the initialisation bytes of their sent records,
// the KW1281 block counter, and the texts with which each ends a run.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/console_ui.h"
#include "consoles/serial/iso14230_console.h"
#include "consoles/serial/kline_worker.h"
#include "tests/support/exchange_loop_fixture.h"

namespace vq::test {
namespace {

enum class Worker { kIso14230, kKLine };

class KLineWorkerTest : public ExchangeLoopTest {
 protected:
  void SetUp() override {
    ExchangeLoopTest::SetUp();
    g_KW1281BlockCounter.store(0);
  }

  // The worker bound to the logic object it serves.
  WorkerBody Body(Worker worker) {
    if (worker == Worker::kIso14230) return BindWorker(&ISO14230ThreadProc, console_);
    return BindWorker(&KLineThreadProc, console_);
  }

  FakeConsoleTimers timers_;
  Iso14230Console console_{timers_};
};

TEST_F(KLineWorkerTest, SentFramesCarryTheInitialisationBytesTheirKindAsksFor) {
  g_FastInitLowTime.store(25);
  g_FastInitHighTime.store(24);
  g_SlowInitAddress.store(0x33);
  StartHeld(Body(Worker::kIso14230));
  g_TraceRecords[0].slowInitAddress = 0xEE;  // bytes a record does not state keep the slot's value
  g_TraceRecords[1].fastInitLow = 0xEE;
  g_TraceRecords[1].fastInitHigh = 0xEE;
  const Packet fast = FramePacket(kInitFast, {0xC1, 0x33, 0xF1, 0x81, 0x66});
  ASSERT_TRUE(QueueTxPacket(fast.data(), fast.size()));
  board().HoldReads(false);
  ASSERT_TRUE(board().WaitForWrite(IsFrame, kWaitMs));
  // The mailbox is free again once the frame has gone.
  const Packet slow = FramePacket(kInitSlow, {0x01});
  while (!QueueTxPacket(slow.data(), slow.size())) std::this_thread::yield();
  ASSERT_TRUE(board().WaitForWrite([&](const Packet& p) { return p == slow; }, kWaitMs));
  LetPassesRun(1);
  StopWorker();

  ASSERT_EQ(g_TraceCount.load(), 2);
  EXPECT_EQ(Row(0).fastInitLow, 25);
  EXPECT_EQ(Row(0).fastInitHigh, 24);
  EXPECT_EQ(Row(0).slowInitAddress, 0xEE);
  EXPECT_EQ(KLineFrameHeader{Row(0).info}.InitKind(), kInitFast);
  EXPECT_EQ(Row(1).slowInitAddress, 0x33);
  EXPECT_EQ(Row(1).fastInitLow, 0xEE);
  EXPECT_EQ(Row(1).fastInitHigh, 0xEE);
  EXPECT_EQ(Row(1).data[0], 0x01);
}

TEST_F(KLineWorkerTest, RunEnteredWithTheFlagClearSendsOnlyTheStopPacket) {
  g_CmdPacket[1] = 0x81;
  g_CmdPacket[3] = 0x5A;
  for (Worker worker : {Worker::kIso14230, Worker::kKLine}) {
    board().ClearLog();
    EXPECT_EQ(Body(worker)(), 0u);
    EXPECT_EQ(board().WrittenPackets(), (std::vector<Packet>{{CMD_STOP, 0x81, 0x07, 0x5A}}));
  }
  EXPECT_TRUE(boxes_->Calls().empty());
  EXPECT_EQ(g_TraceCount.load(), 0);
}

struct BlockCounterCase {
  const char* name;
  Worker worker;
  Packet reply;     // the whole reply as the board sends it
  uint8_t expected;  // g_KW1281BlockCounter afterwards (it starts at 0x42)
};

class BlockCounterTest : public KLineWorkerTest,
                         public ::testing::WithParamInterface<BlockCounterCase> {};

TEST_P(BlockCounterTest, FollowsByteOneOfEachReceivedFrame) {
  const BlockCounterCase& c = GetParam();
  g_KW1281BlockCounter.store(0x42);
  board().QueueRawReply(c.reply);
  ASSERT_TRUE(StartWorker(Body(c.worker)));
  LetPassesRun(2);
  StopWorker();
  EXPECT_EQ(g_TraceCount.load(), 1);
  EXPECT_EQ(g_KW1281BlockCounter.load(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    KLine, BlockCounterTest,
    ::testing::Values(
        BlockCounterCase{"NextBlock", Worker::kKLine, {0, 0x10, 0x03, 0x00, 0x03, 0x05, 0x09}, 0x06},
        BlockCounterCase{"WrapsFromFF", Worker::kKLine, {0, 0x10, 0x03, 0x00, 0x03, 0xFF, 0x09}, 0x00},
        BlockCounterCase{"OneByteFrameLeavesIt", Worker::kKLine, {0, 0x10, 0x01, 0x00, 0x07}, 0x42},
        // the header claims 3 bytes, one arrived: byte 1 was never received
        BlockCounterCase{"ByteOneNotReceived", Worker::kKLine, {0, 0x10, 0x03, 0x00, 0x07}, 0x42},
        BlockCounterCase{"ISO14230LeavesIt", Worker::kIso14230, {0, 0x10, 0x03, 0x00, 0x03, 0x05, 0x09}, 0x42}),
    [](const ::testing::TestParamInfo<BlockCounterCase>& info) { return std::string(info.param.name); });

// ---- Ways out of a run ---------------------------------------------------------------------

enum class Fault {
  kPollWrite, kBusyPollWrite, kFrameWrite, kReadTimeOut, kProtection, kRegisterWrite, kRegisterRead,
};

struct ExitCase {
  const char* name;
  Worker worker;
  Fault fault;
  const char* text;
};

class WorkerExitTest : public KLineWorkerTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(WorkerExitTest, ClearsTheFlagShowsOneBoxAndSendsOneStop) {
  const ExitCase& c = GetParam();
  StartHeld(Body(c.worker));
  const Packet frame = FramePacket(kInitNone, {0x81});
  switch (c.fault) {
    case Fault::kPollWrite:
      board().FailWrite(1, emu::FaultKind::kFailAtOnce);
      break;
    case Fault::kBusyPollWrite:
      board().MakeRegisterBusy(kRegUartEngineStatus, 0x80, 1);
      ASSERT_TRUE(QueueTxPacket(frame.data(), frame.size()));
      board().FailWrite(2, emu::FaultKind::kFailAtOnce);  // the register read goes, the poll not
      break;
    case Fault::kFrameWrite:
      ASSERT_TRUE(QueueTxPacket(frame.data(), frame.size()));
      board().FailWrite(2, emu::FaultKind::kFailAtOnce);
      break;
    case Fault::kReadTimeOut:
      board().FailRead(1, emu::FaultKind::kTimeOut);
      break;
    case Fault::kProtection:
      board().TripProtection();
      break;
    case Fault::kRegisterWrite:
      ASSERT_TRUE(QueueTxPacket(frame.data(), frame.size()));
      board().FailWrite(1, emu::FaultKind::kFailAtOnce);
      break;
    case Fault::kRegisterRead:
      ASSERT_TRUE(QueueTxPacket(frame.data(), frame.size()));
      board().FailRead(1, emu::FaultKind::kTimeOut);
      break;
  }
  board().HoldReads(false);
  WaitForWorkerEnd();

  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  const auto calls = boxes_->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, c.text);
  EXPECT_EQ(calls[0].flags & kMbIconMask, static_cast<unsigned>(kMbIconExclamation));
  const auto packets = board().WrittenPackets();
  EXPECT_EQ(Count(IsStop), 1u);
  ASSERT_FALSE(packets.empty());
  EXPECT_EQ(packets.back()[0], CMD_STOP);
  EXPECT_EQ(packets.back().size(), 4u);
  EXPECT_EQ(packets.back()[2], 0x07);
  EXPECT_EQ(Count(IsFrame), 0u) << "a frame that did not go out is not there";
  EXPECT_EQ(g_TraceCount.load(), 0) << "nor is it logged";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WorkerExitTest,
    ::testing::Values(
        ExitCase{"ISO14230PollWrite", Worker::kIso14230, Fault::kPollWrite, "Device error! write RD"},
        ExitCase{"ISO14230BusyPollWrite", Worker::kIso14230, Fault::kBusyPollWrite, "Device error! write 2"},
        ExitCase{"ISO14230FrameWrite", Worker::kIso14230, Fault::kFrameWrite, "Device error! write 1"},
        ExitCase{"ISO14230ReadTimeOut", Worker::kIso14230, Fault::kReadTimeOut, "Device error! Read 1"},
        ExitCase{"ISO14230Protection", Worker::kIso14230, Fault::kProtection, "VQ2640 K Line overload!"},
        ExitCase{"ISO14230RegisterWrite", Worker::kIso14230, Fault::kRegisterWrite, "Device Write Error!"},
        ExitCase{"ISO14230RegisterRead", Worker::kIso14230, Fault::kRegisterRead, "Device Read Error!"},
        ExitCase{"KLinePollWrite", Worker::kKLine, Fault::kPollWrite, "Device Error! write RD"},
        ExitCase{"KLineBusyPollWrite", Worker::kKLine, Fault::kBusyPollWrite, "Device Error! write 2"},
        ExitCase{"KLineFrameWrite", Worker::kKLine, Fault::kFrameWrite, "Device Error! write 1"},
        ExitCase{"KLineReadTimeOut", Worker::kKLine, Fault::kReadTimeOut, "Device Error! Read 1"},
        ExitCase{"KLineProtection", Worker::kKLine, Fault::kProtection, "VQ2640 K Line is protection!"},
        ExitCase{"KLineRegisterWrite", Worker::kKLine, Fault::kRegisterWrite, "Device Write Error!"},
        ExitCase{"KLineRegisterRead", Worker::kKLine, Fault::kRegisterRead, "Device Read Error!"}),
    [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vq::test
