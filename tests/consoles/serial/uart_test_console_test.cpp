// The UART test console without a window: 60-byte raw packets, its start-up writes, its worker on
// the emulated board (raw bytes logged as written, no read in that pass, the loopback's bytes
// received) and the sleep, wake and interrupt-flag packets.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "consoles/serial/uart_test_console.h"
#include "device/trace_ring.h"
#include "device/worker.h"
#include "platform/message_box.h"
#include "tests/consoles/serial/uart_consoles_fixture.h"
#include "tests/support/board_packets.h"

namespace vq {
namespace {

using test::Bytes;
using namespace uart_test_ids;

// The packet is 0x60 0x00, the length as two little-endian bytes, then the data. Input past 60
// bytes is dropped, so 61 bytes give the same packet as their first 60.
TEST(UartRawPacket, SixtyBytesAtMost) {
  EXPECT_EQ(UartRawPacket({0, 1, 2, 3, 4, 5, 6, 7}), (Bytes{0x60, 0x00, 0x08, 0x00, 0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(UartRawPacket({}), (Bytes{0x60, 0x00, 0x00, 0x00}));
  const Bytes sixty = test::Range(60);
  Bytes expected{0x60, 0x00, 60, 0x00};
  expected.insert(expected.end(), sixty.begin(), sixty.end());
  EXPECT_EQ(UartRawPacket(test::Range(61)), expected);
  EXPECT_EQ(UartRawPacket(sixty), expected);
}

class UartTestConsoleTest : public test::MailboxTest {
 protected:
  FakeConsoleTimers timers;
  UartTestConsole console{timers};
};

// Typing 61 bytes keeps the first 60, raises one box and leaves the length at 60. The data text is
// shown back as 60 entries of two digits and a space, which is 180 characters.
TEST_F(UartTestConsoleTest, DataEditRefusesThe61stByte) {
  UiUpdate update = console.OnTextChanged(kData, test::HexOf(test::Range(60)));
  EXPECT_TRUE(update.BoxTexts().empty());
  EXPECT_EQ(update.Text(kDlc), "60");
  update = console.OnTextChanged(kData, test::HexOf(test::Range(61)));
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"Data Length limited to 60 bytes!"});
  EXPECT_EQ(update.Text(kDlc), "60");
  EXPECT_EQ(console.txData, test::Range(60));
  EXPECT_EQ(update.Text(kData)->size(), 180u);
}

// The default data is the eight bytes 0 to 7, and an empty data text still queues a header-only
// packet with length 0. With the run flag cleared, Send only raises the not-connected box and
// leaves the mailbox empty.
TEST_F(UartTestConsoleTest, SendQueuesRawBytesOnlyWhileRunning) {
  console.OnBnClickedSend();
  EXPECT_EQ(Queued(), (Bytes{0x60, 0x00, 0x08, 0x00, 0, 1, 2, 3, 4, 5, 6, 7}));
  WorkerTakes();
  console.OnTextChanged(kData, "");
  console.OnBnClickedSend();
  EXPECT_EQ(Queued(), (Bytes{0x60, 0x00, 0x00, 0x00}));
  WorkerTakes();
  g_ProtocolRunning = 0;
  const UiUpdate refused = console.OnBnClickedSend();
  ASSERT_EQ(refused.boxes.size(), 1u);
  EXPECT_EQ(refused.boxes[0].caption, "Device Not Connect");
  EXPECT_TRUE(Queued().empty());
}

class UartTestOnBoard : public test::BoardTest {
 protected:
  // The worker is stopped before the base closes the device and resets the boards, so its thread
  // is done with them first.
  void TearDown() override {
    StopWorker();
    BoardTest::TearDown();
  }
  // Collects the texts of the message boxes raised during the test, read back through Texts.
  ScopedMessageBoxRecorder boxes;
};

TEST_F(UartTestOnBoard, StartWritesRegister17ThreeTimesAndRegister01WithF5) {
  FakeConsoleTimers timers;
  UartTestConsole console{timers};
  ASSERT_EQ(console.WriteUartTestRegisters(), 1);
  constexpr auto R = test::RegisterWritePacket;
  constexpr auto T = test::BlockWritePacket;
  // Register 17 is written first, then the fixture's engine reset, then register 17 twice more.
  // The family prefix follows, with register 01 at 0xF5 in place of 0x95, and the sequence ends
  // with one block to 2A.
  const std::vector<Bytes> expected{
      R(0x17, 0x00),
      R(0x0D, 0x00), R(0x0E, 0x20), R(0x0E, 0x00),
      R(0x17, 0x00), R(0x17, 0x00), R(0x3B, 0xFF), R(0x05, 0x00), R(0x01, 0xF5),
      R(0x2D, 0x00), R(0x36, 0x00), R(0x37, 0x20), R(0x35, 0x00),
      T(0x2A, {0x03, 0x01}),
  };
  EXPECT_EQ(emu::Board().WrittenPackets(), expected);
  EXPECT_EQ(console.StartMode(), 0x80);
}

TEST_F(UartTestOnBoard, WorkerLogsRawBytesWhenWrittenAndTheLoopbackBringsThemBack) {
  ResetTrace();
  // The start command is sent by hand with the console's start mode 0x80, and it must be the first
  // packet in the log.
  ASSERT_EQ(SendStartCommand(0x80, kEngineUart, kUartTestStartExtra), 1);
  FakeConsoleTimers timers;
  UartTestConsole console{timers};
  ASSERT_TRUE(StartWorker(console.Worker(), false));
  // Waiting for two reads lets the worker reach its polling before the Send, so the raw packet is
  // written from the running loop.
  ASSERT_TRUE(emu::Board().WaitForReadCount(2, 2000));
  console.OnBnClickedSend();
  // Sent record, then the loopback's received frame.
  for (int i = 0; i < 400 && g_TraceCount.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  StopWorker();
  ASSERT_EQ(g_TraceCount.load(), 2);
  const MessageRecord& sent = g_TraceRecords[0];
  // Direction 0 marks the sent record and 1 the received one, and info carries the byte count, 8.
  EXPECT_EQ(sent.direction, 0);
  EXPECT_EQ(sent.busType, 1);
  EXPECT_EQ(sent.info, 8);
  EXPECT_EQ(Bytes(sent.data, sent.data + 8), (Bytes{0, 1, 2, 3, 4, 5, 6, 7}));
  const MessageRecord& received = g_TraceRecords[1];
  EXPECT_EQ(received.direction, 1);
  EXPECT_EQ(received.info, 8);
  EXPECT_EQ(Bytes(received.data, received.data + 8), (Bytes{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(boxes->Texts().empty());
  // The pass that wrote the raw packet did not poll: a poll follows it only in the next pass,
  // and no register was read for a busy bit.
  const std::vector<Bytes> log = emu::Board().WrittenPackets();
  // Polls are the packets that start with 0xA0. Each poll costs one read and the raw packet adds
  // none, so the read count must equal the poll count.
  size_t polls = 0;
  for (const Bytes& packet : log) {
    EXPECT_NE(packet[0], 0x50) << "no busy check";
    polls += packet[0] == 0xA0;
  }
  EXPECT_EQ(emu::Board().ReadCount(), polls) << "one read per poll, none for the raw packet";
  EXPECT_EQ(log.front(), (Bytes{0xB1, 0x80, 0x02, 0x01}));
  // The log ends with the 0xB2 stop packet, written once the worker stops.
  EXPECT_EQ(log.back()[0], 0xB2);
}

// Each failing step ends the run with this worker's own text, and the board gets its stop packet.
TEST_F(UartTestOnBoard, WorkerExitTexts) {
  // Each fault picks the step that fails: a tripped protection, the first write (a poll), the
  // first read, or the write of the raw packet.
  enum class Fault { kProtection, kPollWrite, kRead, kRawWrite };
  const struct {
    Fault fault;
    const char* text;
  } cases[] = {
      {Fault::kProtection, "VQ2640  K Protection!"},
      {Fault::kPollWrite, "Device Error! write 2"},
      {Fault::kRead, "Device Error! Read 1"},
      {Fault::kRawWrite, "Device Error! write 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case rebuilds the boards and reopens the device, because the previous case closed it at
    // its end.
    emu::ResetBoards(emu::MakeDefaultPeer);
    emu::SetLatencyMs(0);
    ASSERT_EQ(OpenUsbDevice(), 1);
    boxes->Clear();
    FakeConsoleTimers timers;
    UartTestConsole console{timers};
    if (c.fault == Fault::kProtection) emu::Board().TripProtection();
    if (c.fault == Fault::kPollWrite) emu::Board().FailWrite(1, emu::FaultKind::kFailAtOnce);
    if (c.fault == Fault::kRead) emu::Board().FailRead(1, emu::FaultKind::kFailAtOnce);
    // Holding reads parks the worker in its first poll's read. The test can then queue the raw
    // packet and arm the write failure before the worker writes again.
    if (c.fault == Fault::kRawWrite) emu::Board().HoldReads(true);
    ASSERT_TRUE(StartWorker(console.Worker(), false));
    if (c.fault == Fault::kRawWrite) {
      // The worker waits in the read of its first poll; the raw packet is the next write.
      ASSERT_TRUE(emu::Board().WaitForWaitingRead(2000));
      console.OnBnClickedSend();
      // The failure is armed only after the Send, so write 1 from here on is the raw packet.
      emu::Board().FailWrite(1, emu::FaultKind::kFailAtOnce);
      emu::Board().HoldReads(false);
    }
    // The worker clears the run flag when it ends, and up to two seconds are allowed for that.
    for (int i = 0; i < 400 && g_ProtocolRunning.load(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    StopWorker();
    // Each case raises exactly one box with that step's text, and even a failed run ends its log
    // with the stop packet.
    EXPECT_EQ(boxes->Texts(), std::vector<std::string>{c.text});
    const std::vector<Bytes> log = emu::Board().WrittenPackets();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back()[0], 0xB2);
    CloseUsbDevice();
  }
}

TEST_F(UartTestOnBoard, SleepWakeAndInterruptFlags) {
  FakeConsoleTimers timers;
  UartTestConsole console{timers};
  console.OnClicked(kWue, false);
  console.OnBnClickedSleep();
  // The wake-up packet carries byte 3 as the previous command left it in g_RegCmdPacket, so the
  // 0x5A set here shows up as byte 3 of the second logged packet.
  g_RegCmdPacket[3] = 0x5A;
  console.OnBnClickedWakeUp();
  // The interrupt-flag read returns the board's register 02, shown as "0x42 " with a trailing
  // space.
  emu::Board().SetRegister(0x02, 0x42);
  const UiUpdate update = console.OnBnClickedRdIntf();
  EXPECT_EQ(update.Text(kIntfValue), "0x42 ");
  const std::vector<Bytes> log = emu::Board().WrittenPackets();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], (Bytes{0x52, 0x02, 0x85, 0x00}));
  EXPECT_EQ(log[1], (Bytes{0xAB, 0x00, 0x00, 0x5A}));
}

}  // namespace
}  // namespace vq
