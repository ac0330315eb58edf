// The K-line workers against the emulated board: the initialisation bytes of their sent records,
// the KW1281 block counter, the texts with which each ends a run, and the answers of the board's
// nodes as each console's own Start and Send put them in the monitor.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/console_ui.h"
#include "app/trace_text.h"
#include "consoles/serial/iso14230_console.h"
#include "consoles/serial/j1708_console.h"
#include "consoles/serial/kline_worker.h"
#include "consoles/serial/kw1281_console.h"
#include "consoles/serial/sci_console.h"
#include "consoles/serial/user_mode_console.h"
#include "tests/support/exchange_loop_fixture.h"
#include "usb/emulated/default_peers.h"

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

// ---- The board's answers in the monitor ------------------------------------------------------

// One console on the emulated board's default bus, set up as the user would, started with its own
// Start and asked with its own button; the monitor's texts of what comes back. The status column
// shows " CS:" and header bit 11 of a received frame: 0 when the emulated chip's checksum check
// passed it (every right answer), 1 only when that check failed.
struct BoardAnswerCase {
  const char* name;
  std::function<std::unique_ptr<ConsoleLogic>(ConsoleTimers&)> make;
  std::vector<std::pair<int, std::string>> texts;  // typed before Start
  std::vector<std::pair<int, int>> selections;     // chosen before the texts
  int button;                                      // pressed once running; 0: the node speaks first
  std::string answer;                              // the answer's data text in the monitor
  std::string status;                              // and its status text
};

void PrintTo(const BoardAnswerCase& c, std::ostream* os) { *os << c.name; }

template <typename Console>
std::unique_ptr<ConsoleLogic> Make(ConsoleTimers& timers) {
  return std::make_unique<Console>(timers);
}

class BoardAnswerTest : public ExchangeLoopTest, public ::testing::WithParamInterface<BoardAnswerCase> {
 protected:
  void SetUp() override {
    ExchangeLoopTest::SetUp();
    board().SetPeer(emu::MakeDefaultPeer());
    g_DeviceConnected.store(1);  // what Connect leaves for the consoles' Start
  }
  void TearDown() override {
    if (console_) console_->Stop();
    g_DeviceConnected.store(0);
    ExchangeLoopTest::TearDown();
  }
  // The first received record whose data text is `data`, once the worker has logged it.
  static const MessageRecord* WaitForReceived(const std::string& data) {
    for (int waited = 0; waited <= kWaitMs; waited += 2) {
      const int32_t count = g_TraceCount.load();
      for (int32_t row = 0; row < count; ++row) {
        const MessageRecord& record = g_TraceRecords[TraceRowToIndex(row)];
        if (record.direction != 0 && FormatDataText(record) == data) return &record;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return nullptr;
  }

  FakeConsoleTimers timers_;
  std::unique_ptr<ConsoleLogic> console_;
};

TEST_P(BoardAnswerTest, TheMonitorShowsTheAnswerWithTheChipsChecksumCheck) {
  const BoardAnswerCase& c = GetParam();
  console_ = c.make(timers_);
  for (const auto& [id, index] : c.selections) console_->OnSelectionChanged(id, index);
  for (const auto& [id, text] : c.texts) console_->OnTextChanged(id, text);
  ASSERT_TRUE(console_->Start().started);
  if (c.button != 0) console_->OnButton(c.button);
  const MessageRecord* answer = WaitForReceived(c.answer);
  ASSERT_NE(answer, nullptr) << "no answer " << c.answer;
  EXPECT_EQ(FormatStatusText(*answer), c.status);
  EXPECT_TRUE(boxes_->Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(
    KLineConsoles, BoardAnswerTest,
    ::testing::Values(
        // The default frame with its fast initialisation: StartCommunication, answered physically
        // from the ECU's address 0x10.
        BoardAnswerCase{"Iso14230StartCommunication", Make<Iso14230Console>, {}, {}, iso14230_ids::kSendWithInit,
                        "83 F1 10 C1 EF 8F C3 ", " CS:0"},
        BoardAnswerCase{"Iso14230EngineSpeed", Make<Iso14230Console>, {{iso14230_ids::kData, "01 0C"}}, {},
                        console_buttons::kSend, "84 F1 10 41 0C 1A F8 E4 ", " CS:0"},
        // The CARB header: an ISO 9141-2 request, answered with the ISO 9141-2 header.
        BoardAnswerCase{"Iso14230Carb", Make<Iso14230Console>,
                        {{iso14230_ids::kTarget, "6A"}, {iso14230_ids::kData, "01 0C"}},
                        {{iso14230_ids::kFrameType, 1}}, console_buttons::kSend, "48 6B 10 41 0C 1A F8 22 ", " CS:0"},
        BoardAnswerCase{"J1708Periodic", Make<J1708Console>, {}, {}, 0, "80 54 64 BE 20 1C CE ", " CS:0"},
        BoardAnswerCase{"J1708Request", Make<J1708Console>, {{j1708_ids::kData, "00 54"}}, {}, console_buttons::kSend,
                        "80 54 64 C8 ", " CS:0"},
        // The chip checks for the plain byte sum where the node closes with the J1708 checksum.
        BoardAnswerCase{"J1708OtherChecksumMode", Make<J1708Console>, {}, {{j1708_ids::kCsm, 0}}, 0,
                        "80 54 64 BE 20 1C CE ", " CS:1"},
        BoardAnswerCase{"UserModeAfter5Baud", Make<UserModeConsole>, {}, {}, user_mode_ids::kSendWithInit,
                        "48 6B 10 41 00 BE 1F B8 13 AC ", " CS:0"},
        BoardAnswerCase{"Kw1281Initialization", Make<Kw1281Console>, {}, {}, kw1281_ids::kInitialization,
                        "0F 01 F6 56 51 32 36 34 30 2D 45 4D 55 20 20 03 ", " CS:0"},
        BoardAnswerCase{"Sci", Make<SciConsole>, {}, {}, console_buttons::kSend, "51 22 33 44 55 ", " CS:0"}),
    [](const ::testing::TestParamInfo<BoardAnswerCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vq::test
