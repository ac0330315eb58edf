// The exchange loop against the emulated board: what goes out, what is logged, and what the hooks
// the workers are built with change. (The K-line workers themselves: tests/consoles/serial.)
#include "device/exchange_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <chrono>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "tests/support/exchange_loop_fixture.h"
#include "usb/emulated/emulated_board.h"

namespace vq::test {
namespace {

// ---- Steps 3 and 4: the UART-engine frame --------------------------------------------------

TEST_F(ExchangeLoopTest, FrameHeldByTheBusyEngineGoesOutInTheFirstFreePassAndIsLoggedOnce) {
  StartHeld(PlainWorker());
  // The UART engine's status register answers busy (0x80) to its next two reads, so a frame queued
  // now waits through two passes and goes out in the third; that is why exactly three register
  // reads are expected below.
  board().MakeRegisterBusy(kRegUartEngineStatus, 0x80, 2);
  const Packet frame = FramePacket(kInitNone, {0xC1, 0x33, 0xF1, 0x81, 0x66});
  // The frame is queued while the worker sits in its held read, so the first pass after the
  // release already finds it waiting.
  ASSERT_TRUE(QueueTxPacket(frame.data(), frame.size()));
  board().HoldReads(false);
  ASSERT_TRUE(board().WaitForWrite(IsFrame, kWaitMs));
  // Further passes after the frame give a second write or a second log record of it the chance to
  // show up in the counts below.
  LetPassesRun(3);
  StopWorker();

  const auto packets = board().WrittenPackets();
  std::vector<size_t> reads;
  size_t framePos = 0;
  // One scan records the index of every register read and the index of the frame. Count(IsFrame)
  // below shows there is only one frame, so framePos is its place.
  for (size_t i = 0; i < packets.size(); ++i) {
    if (IsRegisterRead(packets[i])) reads.push_back(i);
    if (IsFrame(packets[i])) framePos = i;
  }
  ASSERT_EQ(reads.size(), 3u) << "two busy reads, then the free one";
  // In each busy pass the register read comes back busy, and a poll goes out right after it in the
  // frame's place.
  EXPECT_TRUE(IsPoll(packets[reads[0] + 1])) << "the poll goes out instead of the busy frame";
  EXPECT_TRUE(IsPoll(packets[reads[1] + 1]));
  EXPECT_EQ(framePos, reads[2] + 1) << "the frame follows the read that found the engine free";
  // Byte 1 of a register-read packet names the register being read, here the UART engine status.
  EXPECT_EQ(packets[reads[2]][1], kRegUartEngineStatus);
  EXPECT_EQ(packets[framePos], frame) << "length word + 4 bytes, as queued";
  EXPECT_EQ(Count(IsFrame), 1u);

  // There is one record only: the frame is logged in the pass that writes it, not in each pass
  // that held it back.
  ASSERT_EQ(g_TraceCount.load(), 1);
  const MessageRecord sent = Row(0);
  EXPECT_EQ(sent.direction, 0);
  EXPECT_EQ(sent.busType, kBusUart);
  // The record's info is the little-endian word at offset 4 of the queued packet, and its data are
  // the bytes from offset 6, so the five payload bytes come through unchanged.
  EXPECT_EQ(sent.info, ReadLe16(frame.data() + 4));
  EXPECT_EQ(0, std::memcmp(sent.data, frame.data() + 6, 5));
  // The mailbox request is cleared once the frame is written, and an orderly stop raises no
  // message box.
  EXPECT_EQ(g_SendFrameRequest.load(), 0);
  EXPECT_TRUE(boxes_->Calls().empty());
}

TEST_F(ExchangeLoopTest, TxDoneWhileTheUartFrameIsHeldBackDoesNotDropIt) {
  StartHeld(PlainWorker());
  // These two raw replies answer the first two reads: the held one, and the read after the poll
  // that goes out while the engine is busy.
  board().QueueRawReply({0x00, 0x00, 0x00, 0x00});            // the held read: nothing
  board().QueueRawReply({0x00, REPLY_TX_DONE, 0x00, 0x00});   // the poll sent instead of the frame
  // There is one busy read, so the first released pass sends a poll in the frame's place. That
  // poll's REPLY_TX_DONE reply must not count as the frame's release, or the frame would never be
  // written.
  board().MakeRegisterBusy(kRegUartEngineStatus, 0x80, 1);
  const Packet frame = FramePacket(kInitNone, {0x01, 0x02, 0x03});
  ASSERT_TRUE(QueueTxPacket(frame.data(), frame.size()));
  board().HoldReads(false);
  ASSERT_TRUE(board().WaitForWrite(IsFrame, kWaitMs));
  LetPassesRun(2);
  StopWorker();

  // The frame is written exactly once and logged exactly once, as a sent UART record.
  EXPECT_EQ(Count(IsFrame), 1u);
  ASSERT_EQ(g_TraceCount.load(), 1) << "only the frame's own sent record";
  EXPECT_EQ(Row(0).busType, kBusUart);
  EXPECT_EQ(Row(0).direction, 0);
}

// ---- Steps 1, 2, 3 and 11: the bytes of g_CmdPacket ------------------------------------------

TEST_F(ExchangeLoopTest, RunEnteredWithTheFlagClearSendsOnlyTheStopPacket) {
  // The stop packet takes bytes 1 and 3 from g_CmdPacket as they stand and sets only byte 0
  // (CMD_STOP) and byte 2 (0x07), as the expected packet below shows.
  g_CmdPacket[1] = 0x81;
  g_CmdPacket[3] = 0x5A;
  // Entered with the running flag clear, the loop makes no pass. It writes the stop packet,
  // returns 0, shows no message and logs nothing.
  EXPECT_EQ(RunExchangeLoop(WorkerHooks{}), 0u);
  EXPECT_EQ(board().WrittenPackets(), (std::vector<Packet>{{CMD_STOP, 0x81, 0x07, 0x5A}}));
  EXPECT_TRUE(boxes_->Calls().empty());
  EXPECT_EQ(g_TraceCount.load(), 0);
}

TEST_F(ExchangeLoopTest, PollAndStopCarryByteOneAsThePreviousCommandLeftIt) {
  // The start command writes 0x81 into byte 1 of g_CmdPacket; every later poll and the stop reuse
  // byte 1 as the command before them left it.
  ASSERT_EQ(SendStartCommand(0x81, kEngineUart, 0x00), 1);
  StartHeld(PlainWorker());
  board().MakeRegisterBusy(kRegUartEngineStatus, 0x80, 1);
  const Packet frame = FramePacket(kInitNone, {0xC1, 0x33, 0xF1, 0x81, 0x66});
  ASSERT_TRUE(QueueTxPacket(frame.data(), frame.size()));
  board().HoldReads(false);
  ASSERT_TRUE(board().WaitForWrite(IsFrame, kWaitMs));
  LetPassesRun(2);
  StopWorker();

  const auto packets = board().WrittenPackets();
  // Worked trace of byte 1: 0x81 from the start, then 0x01 in the first poll (0x81 with bit 7
  // cleared), then 0x31 once the register read puts the register number there, and 0x31 in every
  // poll and the stop after that. Byte 2 is 0x02 for start, 0x04 for poll and register read, and
  // 0x07 for stop.
  const std::vector<Packet> opening{
      {CMD_START, 0x81, 0x02, 0x00},
      {CMD_POLL, 0x01, 0x04, 0x00},  // the start's mode byte with bit 7 cleared
      {CMD_READ_REGISTER, 0x31, 0x04, 0x00},
      {CMD_POLL, 0x31, 0x04, 0x00},  // busy: the poll goes instead, after the register read
      {CMD_READ_REGISTER, 0x31, 0x04, 0x00},
      frame,
  };
  // At least one packet besides the final stop must follow the opening, so the poll check below
  // has something to check.
  ASSERT_GT(packets.size(), opening.size() + 1);
  EXPECT_EQ(std::vector<Packet>(packets.begin(), packets.begin() + opening.size()), opening);
  // Every packet between the frame and the closing stop is a poll that carries the register number
  // left in byte 1.
  for (size_t i = opening.size(); i + 1 < packets.size(); ++i) {
    EXPECT_EQ(packets[i], (Packet{CMD_POLL, 0x31, 0x04, 0x00})) << "packet " << i;
  }
  EXPECT_EQ(packets.back(), (Packet{CMD_STOP, 0x31, 0x07, 0x00}));
}

// ---- Step 7: packets released by REPLY_TX_DONE ---------------------------------------------

TEST_F(ExchangeLoopTest, TxDoneReleasesAndLogsACanPacketWhileAJ1850FrameIsLoggedFromItsEcho) {
  StartHeld(PlainWorker());
  // The second argument becomes the record's info, and the record's 16 data bytes are the packet's
  // bytes from offset 4.
  const Packet can = TransmitPacket(kBusCan, 0x10);
  ASSERT_TRUE(QueueTxPacket(can.data(), can.size()));
  board().HoldReads(false);
  ASSERT_TRUE(board().WaitForWrite(IsTransmit, kWaitMs));
  const Packet j1850 = TransmitPacket(kBusJ1850, 0x40);
  while (!QueueTxPacket(j1850.data(), j1850.size())) std::this_thread::yield();
  ASSERT_TRUE(board().WaitForWrite([&](const Packet& p) { return p == j1850; }, kWaitMs));
  LetPassesRun(2);  // the board reports the sent J1850 frame in a later reply
  StopWorker();

  EXPECT_EQ(Count(IsTransmit), 2u) << "each packet went out once";
  ASSERT_EQ(g_TraceCount.load(), 2);
  // Row 0 is the CAN packet, logged from the packet itself when its REPLY_TX_DONE arrived. Row 1
  // is the J1850 frame, logged from the event record the board echoes, which is why its info is 0.
  const MessageRecord canRecord = Row(0);
  EXPECT_EQ(canRecord.direction, 0);
  EXPECT_EQ(canRecord.busType, kBusCan);
  EXPECT_EQ(canRecord.info, 0x10);
  EXPECT_EQ(0, std::memcmp(canRecord.data, can.data() + 4, 16));
  const MessageRecord echo = Row(1);
  EXPECT_EQ(echo.busType, kBusJ1850);
  EXPECT_EQ(echo.direction, 0) << "bit 7 of the echoed record is clear: a sent frame";
  EXPECT_EQ(echo.info, 0);
  EXPECT_EQ(g_SendFrameRequest.load(), 0);
}

TEST_F(ExchangeLoopTest, PacketQueuedWhileAPollReplyIsOnItsWayIsNotReleasedByThatReply) {
  StartHeld(PlainWorker());
  // The held read answers a poll, yet carries REPLY_TX_DONE; the packet queued meanwhile has not
  // been written and must still go out.
  board().QueueRawReply({0x00, REPLY_TX_DONE, 0x00, 0x00});
  const Packet can = TransmitPacket(kBusCan, 0x20);
  ASSERT_TRUE(QueueTxPacket(can.data(), can.size()));
  board().HoldReads(false);
  ASSERT_TRUE(board().WaitForWrite(IsTransmit, kWaitMs));
  LetPassesRun(2);
  StopWorker();

  EXPECT_EQ(Count(IsTransmit), 1u);
  // Had the poll's REPLY_TX_DONE released the packet before it was written, the packet would never
  // have reached the board. Instead it is written once and logged once.
  EXPECT_EQ(board().TransmittedImages().size(), 1u);
  EXPECT_EQ(g_TraceCount.load(), 1);
}

// The order in which a reply is read: protection first, then REPLY_TX_DONE against the packet this
// pass wrote, then the payload.
struct Logged {
  // Only the fields a case pins are compared: direction (0 sent, 1 received), bus type and info
  // word. Number, time and data are left out.
  uint8_t direction;
  uint8_t busType;
  uint16_t info;
  bool operator==(const Logged& o) const {
    return direction == o.direction && busType == o.busType && info == o.info;
  }
};

// Prints a Logged value so that a failed comparison of record lists shows readable rows.
std::ostream& operator<<(std::ostream& os, const Logged& r) {
  return os << "{dir " << int(r.direction) << ", bus " << int(r.busType) << ", info " << r.info << "}";
}

struct OrderCase {
  // Used as the generated test name.
  const char* name;
  Packet reply;                 // the reply to the pass that wrote the queued CAN packet
  const char* exitText;         // nullptr: the run goes on
  std::vector<Logged> records;  // in ring order
  int requestAfter;             // g_SendFrameRequest at the end (Stop clears it)
};

// Runs each OrderCase against the emulated board, using the shared fixture.
class ReplyOrderTest : public ExchangeLoopTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(ReplyOrderTest, ProtectionThenTxDoneThenPayload) {
  const OrderCase& c = GetParam();
  StartHeld(PlainWorker());
  // The first queued reply answers the held poll and carries nothing. The case's reply answers the
  // next read, which belongs to the pass that writes the CAN packet.
  board().QueueRawReply({0x00, 0x00, 0x00, 0x00});  // the held poll's reply
  board().QueueRawReply(c.reply);
  const Packet can = TransmitPacket(kBusCan, 0x10);
  ASSERT_TRUE(QueueTxPacket(can.data(), can.size()));
  board().HoldReads(false);
  // A case with exit text must end the run by itself and show exactly that one message. Otherwise
  // the run is stopped from outside and must show nothing.
  if (c.exitText != nullptr) {
    WaitForWorkerEnd();
    EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{c.exitText});
  } else {
    LetPassesRun(3);
    StopWorker();
    EXPECT_TRUE(boxes_->Calls().empty());
  }
  EXPECT_EQ(Count(IsTransmit), 1u) << "released by its own reply, or the run ended: written once";
  // Collects every logged record in ring order, from row 0 up to the trace count.
  std::vector<Logged> records;
  for (int row = 0; row < g_TraceCount.load(); ++row) {
    records.push_back(Logged{Row(row).direction, Row(row).busType, Row(row).info});
  }
  EXPECT_EQ(records, c.records);
  EXPECT_EQ(g_SendFrameRequest.load(), c.requestAfter) << "a failed run leaves the request as it was";
}

// Appends one 16-byte event record behind a reply head, whose word gives the record count.
Packet WithEvent(Packet head, const emu::EventRecord& event) {
  head.insert(head.end(), event.begin(), event.end());
  return head;
}

// Worked cases. Protection next to REPLY_TX_DONE ends the run with nothing logged and leaves
// g_SendFrameRequest at 1, since the packet was never released. With a two-byte frame (word
// 0x0802) or an event record behind REPLY_TX_DONE, the CAN sent record comes first and the
// received record second. The frame flag with word 0 makes an empty reply and adds nothing after
// the sent record.
INSTANTIATE_TEST_SUITE_P(
    Flags, ReplyOrderTest,
    ::testing::Values(
        OrderCase{"ProtectionEndsTheRunBeforeTxDoneReleasesAnything",
                  {0x00, REPLY_KLINE_PROTECTION | REPLY_TX_DONE, 0x00, 0x00},
                  "VQ2640 K Line is protection!",
                  {},
                  1},
        OrderCase{"SentRecordBeforeTheReceivedByteFrame",
                  {0x00, REPLY_TX_DONE | REPLY_KLINE_FRAME, 0x02, 0x08, 0xAA, 0xBB},
                  nullptr,
                  {{0, kBusCan, 0x10}, {1, kBusUart, 0x0802}},
                  0},
        OrderCase{"SentRecordBeforeTheEventRecords",
                  WithEvent({0x00, REPLY_TX_DONE, 0x01, 0x00}, Event(3, 0x00, 0x50)),
                  nullptr,
                  {{0, kBusCan, 0x10}, {1, kBusError, 0}},
                  0},
        OrderCase{"FrameFlagWithWordZeroAddsNothing",
                  {0x00, REPLY_TX_DONE | REPLY_KLINE_FRAME, 0x00, 0x00},
                  nullptr,
                  {{0, kBusCan, 0x10}},
                  0}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

// ---- Step 8: what a reply carries ----------------------------------------------------------

TEST_F(ExchangeLoopTest, EventRecordsOfOneReplyGetConsecutiveNumbersAndOneTimeStamp) {
  // A fixed clock value lets every record's time be compared with 123456.
  SetManualClock(123456);
  const std::vector<emu::EventRecord> events{Event(0, 0x05, 0x10), Event(2, 0x81, 0x20),
                                             Event(3, 0x00, 0x30)};
  board().QueueEventRecords(events);
  ASSERT_TRUE(StartWorker(PlainWorker()));
  LetPassesRun(2);
  StopWorker();

  ASSERT_EQ(g_TraceCount.load(), 3);
  const uint8_t busTypes[3] = {kBusCan, kBusJ1850, kBusError};
  for (int i = 0; i < 3; ++i) {
    const MessageRecord r = Row(i);
    // The numbers run 1, 2, 3 within the one reply. All three share the reply's time stamp, and
    // each is a received record with info 0 and its 16 bytes copied as they came.
    EXPECT_EQ(r.number, i + 1);
    EXPECT_EQ(r.time, 123456u);
    EXPECT_EQ(r.busType, busTypes[i]);
    EXPECT_EQ(r.direction, 1);
    EXPECT_EQ(r.info, 0);
    EXPECT_EQ(0, std::memcmp(r.data, events[i].data(), 16));
  }
}

TEST_F(ExchangeLoopTest, SlowInitReplyBecomesOneReceivedFiveByteRecord) {
  const Packet bytes{0x00, 0x00, 0xEF, 0x00, 0x00};
  // Header word 0x2005: a count of 5 in the low bits and the slow-init kind in bits 12 to 14.
  board().QueueByteFrame(0x2005, bytes);
  ASSERT_TRUE(StartWorker(PlainWorker()));
  LetPassesRun(2);
  StopWorker();

  ASSERT_EQ(g_TraceCount.load(), 1);
  const MessageRecord r = Row(0);
  EXPECT_EQ(r.direction, 1);
  EXPECT_EQ(r.busType, kBusUart);
  // The header word becomes the record's info unchanged, so the count and init kind can be read
  // back from it.
  EXPECT_EQ(r.info, 0x2005);
  EXPECT_EQ(KLineFrameHeader{r.info}.Count(), 5);
  EXPECT_EQ(KLineFrameHeader{r.info}.InitKind(), kInitSlow);
  EXPECT_EQ(0, std::memcmp(r.data, bytes.data(), bytes.size()));
}

// A received record holds only what arrived: a count beyond the bytes read is cut to them, and
// nothing an older record left in the slot shows through, with or without a hook on the record.
class ReceivedRecordTest : public ExchangeLoopTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReceivedRecordTest, HoldsOnlyTheBytesReadAndZerosTheRestOfItsSlot) {
  // The first three ring slots are filled with 0xEE, so any byte a new record fails to overwrite
  // or zero shows up.
  for (int i = 0; i < 3; ++i) std::memset(&g_TraceRecords[i], 0xEE, sizeof(MessageRecord));
  // A byte frame whose header claims 0x1FF bytes (checksum bit and fast-init kind set) that
  // brings 10, then a count of 5 records that brings 1 and a piece of a second.
  Packet frame{0x00, REPLY_KLINE_FRAME, 0xFF, 0x19};
  for (uint8_t b = 1; b <= 10; ++b) frame.push_back(b);
  board().QueueRawReply(frame);
  // The count word is 5, but only one whole 16-byte record and one stray byte follow, so one event
  // record is logged.
  Packet records{0x00, 0x00, 0x05, 0x00};
  const emu::EventRecord one = Event(0, 0x11, 0x40);
  records.insert(records.end(), one.begin(), one.end());
  records.push_back(0x99);
  board().QueueRawReply(records);
  board().QueueRawReply({0x00, 0x00, 0x01});  // shorter than the head: nothing to log
  WorkerHooks hooks;
  // With the parameter set, both hooks run on each record and append it as it is.
  if (GetParam()) {
    hooks.onByteFrame = [](ExchangeLoop&, MessageRecord&, const ReplyPacket&) { return RecordAction::kAppend; };
    hooks.onEventRecord = [](ExchangeLoop&, MessageRecord&, const uint8_t*) { return RecordAction::kAppend; };
  }
  ASSERT_TRUE(StartWorker(HookedWorker(hooks)));
  LetPassesRun(4);
  StopWorker();

  // Two records: the cut byte frame and the one whole event record. The short reply and the stray
  // byte add none.
  ASSERT_EQ(g_TraceCount.load(), 2);
  const MessageRecord received = Row(0);
  EXPECT_EQ(received.info, 0x1800 | 10) << "the header word as it came, counting what arrived";
  EXPECT_EQ(KLineFrameHeader{received.info}.Count(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(received.data[i], i + 1);
  const uint8_t* tail = received.data + 10;
  // tailBytes spans every byte of the record after the ten data bytes read, up to the end of the
  // MessageRecord.
  const size_t tailBytes = sizeof(MessageRecord) - offsetof(MessageRecord, data) - 10;
  // std::count returns a signed difference type, hence the cast of the expected size.
  EXPECT_EQ(std::count(tail, tail + tailBytes, 0), static_cast<long>(tailBytes))
      << "nothing an older record left in the slot remains";

  const MessageRecord event = Row(1);
  EXPECT_EQ(0, std::memcmp(event.data, one.data(), 16));
  const uint8_t* eventTail = event.data + 16;
  const size_t eventTailBytes = sizeof(MessageRecord) - offsetof(MessageRecord, data) - 16;
  EXPECT_EQ(std::count(eventTail, eventTail + eventTailBytes, 0), static_cast<long>(eventTailBytes));
  EXPECT_EQ(g_TraceRecords[2].data[0], 0xEE) << "the slot after the last record is untouched";
}

INSTANTIATE_TEST_SUITE_P(Hooks, ReceivedRecordTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "WithHook" : "WithoutHook");
                         });

// ---- Ways out of a run ---------------------------------------------------------------------

TEST_F(ExchangeLoopTest, StopWhileTheWorkerWaitsInAReadReturnsOnlyAfterTheStopPacket) {
  StartHeld(PlainWorker());
  CountingPump pump;
  std::atomic<bool> returned{false};
  size_t stopsAtReturn = 0;
  // StopWorker runs on its own thread, in the user-interface side's place, so the main thread can
  // watch it wait while the worker is stuck in its held read.
  std::thread ui([&] {
    StopWorker(pump);
    // The number of stop packets at the moment StopWorker returns shows whether it waited for the
    // worker's own stop packet.
    stopsAtReturn = Count(IsStop);
    returned.store(true);
  });
  // The user-interface side is in its wait once it pumps events.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (pump.pumps.load() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  // By now the running flag is cleared, yet StopWorker has not returned and no stop packet has
  // gone out, because the worker is still blocked in the held read.
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  EXPECT_FALSE(returned.load()) << "the worker is still in its read";
  EXPECT_EQ(Count(IsStop), 0u);
  // Releasing the read lets the worker send its stop packet and end, and only then does StopWorker
  // return.
  board().HoldReads(false);
  ui.join();

  EXPECT_EQ(stopsAtReturn, 1u);
  EXPECT_TRUE(boxes_->Calls().empty()) << "an orderly stop shows nothing";
  EXPECT_EQ(g_SendFrameRequest.load(), 0);
}

TEST_F(ExchangeLoopTest, StartClearsRequestsAFailedRunLeftSoTheyNeverReachTheBus) {
  StartHeld(PlainWorker());
  const Packet frame = FramePacket(kInitNone, {0x81});
  ASSERT_TRUE(QueueTxPacket(frame.data(), frame.size()));
  board().FailWrite(2, emu::FaultKind::kFailAtOnce);  // the frame's write fails: the run ends
  board().HoldReads(false);
  // The run ends by itself after the failed write, without any call to stop it.
  WaitForWorkerEnd();
  ASSERT_EQ(g_SendFrameRequest.load(), 1) << "left as it was by the failed run";
  // The other two request flags are set as well, so the next Start can be seen to clear all three.
  g_MultiFrameSendPending.store(1);
  g_RegWriteRequest.store(1);
  // Clearing the board's log leaves only the next run's packets for the counts at the end.
  board().ClearLog();

  // The next Start reaps the worker that ended by itself and starts afresh.
  ASSERT_TRUE(StartWorker(PlainWorker()));
  EXPECT_EQ(g_SendFrameRequest.load(), 0);
  EXPECT_EQ(g_MultiFrameSendPending.load(), 0);
  EXPECT_EQ(g_RegWriteRequest.load(), 0);
  LetPassesRun(3);
  StopWorker();
  // Had the old frame request survived, the new run would have read the engine register and
  // written the frame.
  EXPECT_EQ(Count(IsFrame), 0u);
  EXPECT_EQ(Count(IsRegisterRead), 0u) << "no frame was even considered";
}

TEST_F(ExchangeLoopTest, MailboxTakesOnePacketAtATimeAndOnlyWhatFitsTheBuffer) {
  const Packet frame = FramePacket(kInitNone, {0x01, 0x02});
  EXPECT_TRUE(QueueTxPacket(frame.data(), frame.size()));
  // An accepted packet is copied into g_TxFramePacket and waits there until it is released.
  EXPECT_EQ(0, std::memcmp(g_TxFramePacket, frame.data(), frame.size()));
  const Packet other = FramePacket(kInitNone, {0x09});
  EXPECT_FALSE(QueueTxPacket(other.data(), other.size())) << "a packet still waits";
  EXPECT_EQ(0, std::memcmp(g_TxFramePacket, frame.data(), frame.size()));
  // Clearing the request by hand frees the mailbox, so the next refusal comes from the length
  // alone.
  g_SendFrameRequest.store(0);
  const Packet tooLong(kPacketSize + 1, 0x57);
  // A packet one byte longer than kPacketSize is refused and leaves the request flag untouched.
  EXPECT_FALSE(QueueTxPacket(tooLong.data(), tooLong.size()));
  EXPECT_EQ(g_SendFrameRequest.load(), 0);
}

TEST_F(ExchangeLoopTest, StartRefusesWhileAWorkerRuns) {
  ASSERT_TRUE(StartWorker(PlainWorker()));
  // A second Start while the first worker runs is refused and leaves that worker running, so one
  // Stop then yields one stop packet.
  EXPECT_FALSE(StartWorker(PlainWorker()));
  EXPECT_EQ(g_ProtocolRunning.load(), 1);
  StopWorker();
  EXPECT_EQ(Count(IsStop), 1u);
}

// ---- Hooks the other workers are built with -------------------------------------------------

TEST_F(ExchangeLoopTest, StepBeforeEachPassCanEndTheRunWithItsText) {
  WorkerHooks hooks;
  std::atomic<int> passes{0};
  // fetch_add returns the count from before the increment, so the third call (value 2) fails the
  // run and returns false before that pass writes anything.
  hooks.beforePass = [&](ExchangeLoop& loop) {
    if (passes.fetch_add(1) == 2) {
      loop.Fail("Device Error! write 1");
      return false;
    }
    return true;
  };
  ASSERT_TRUE(StartWorker(HookedWorker(hooks)));
  WaitForWorkerEnd();
  // The first two passes each wrote a poll and the third ended before writing, so there are two
  // polls and one message with the hook's text.
  EXPECT_EQ(passes.load(), 3);
  EXPECT_EQ(Count(IsPoll), 2u);
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"Device Error! write 1"});
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
}

struct PayloadCase {
  const char* name;
  // The rule handed to the worker through its hooks.
  ReplyPayloadRule rule;
  // Number of records expected in the ring.
  int records;
  // Bus type of row 0, checked only when a record is expected.
  uint8_t busType;
};

class PayloadRuleTest : public ExchangeLoopTest, public ::testing::WithParamInterface<PayloadCase> {};

TEST_P(PayloadRuleTest, DecidesWhatAFlaggedReplyCarries) {
  // Flag 0x10 with word 2 and two whole CAN records behind it.
  Packet reply{0x00, REPLY_KLINE_FRAME, 0x02, 0x00};
  for (uint8_t fill : {0x10, 0x30}) {
    const emu::EventRecord r = Event(0, 0x00, fill);
    reply.insert(reply.end(), r.begin(), r.end());
  }
  board().QueueRawReply(reply);
  WorkerHooks hooks;
  hooks.payloadRule = GetParam().rule;
  ASSERT_TRUE(StartWorker(HookedWorker(hooks)));
  LetPassesRun(2);
  StopWorker();
  ASSERT_EQ(g_TraceCount.load(), GetParam().records);
  if (GetParam().records > 0) {
    EXPECT_EQ(Row(0).busType, GetParam().busType);
  }
}

// Worked outcomes: kByteFrameOrEvents follows the frame flag and logs one UART record; kEventsOnly
// reads the word as a record count and logs both CAN records; kEventsIgnoringFrames logs nothing
// for this flagged reply.
INSTANTIATE_TEST_SUITE_P(
    Rules, PayloadRuleTest,
    ::testing::Values(PayloadCase{"UartEngine", ReplyPayloadRule::kByteFrameOrEvents, 1, kBusUart},
                      PayloadCase{"CanEventsOnly", ReplyPayloadRule::kEventsOnly, 2, kBusCan},
                      PayloadCase{"J1850IgnoresFrames", ReplyPayloadRule::kEventsIgnoringFrames, 0, 0}),
    [](const ::testing::TestParamInfo<PayloadCase>& info) { return std::string(info.param.name); });

TEST_F(ExchangeLoopTest, EventHookCanEndTheRunLeavingTheRecordAndTheRestOut) {
  board().QueueEventRecords({Event(0, 0, 0x10), Event(0, 0, 0x20), Event(0, 0, 0x30)});
  WorkerHooks hooks;
  // The hook stops at the second record, whose byte 1 is 0x21; row 0 shows the first record's byte
  // 1 is 0x11.
  hooks.onEventRecord = [](ExchangeLoop& loop, MessageRecord&, const uint8_t* event) {
    if (event[1] != 0x21) return RecordAction::kAppend;
    // Fail sets the text for the message box, and kEndRun keeps this record out and stops handling
    // the rest of the reply.
    loop.Fail("Device Error! write FF txbuff");
    return RecordAction::kEndRun;
  };
  ASSERT_TRUE(StartWorker(HookedWorker(hooks)));
  WaitForWorkerEnd();
  // Only the first record, appended before the hook ended the run, is in the ring.
  EXPECT_EQ(g_TraceCount.load(), 1);
  EXPECT_EQ(Row(0).data[1], 0x11);
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"Device Error! write FF txbuff"});
}

// Once the ring is full its next slot is the oldest row on show: a record a hook leaves out must
// not have been written there.
struct DropCase {
  const char* name;
  bool byteFrame;  // a byte frame (onByteFrame), else one event record (onEventRecord)
};

class DroppedRecordTest : public ExchangeLoopTest, public ::testing::WithParamInterface<DropCase> {};

TEST_P(DroppedRecordTest, LeavesTheOldestRowOfAFullRingUntouched) {
  TraceRingState full;
  // A full ring whose next write goes to slot 5, which is also the oldest row on show.
  full.count = kTraceCapacity;
  full.startIndex = full.writeIndex = 5;
  full.sequence = kTraceCapacity + 6;
  StoreTraceState(full);
  MessageRecord& oldest = g_TraceRecords[5];
  std::memset(&oldest, 0x5A, sizeof oldest);
  // Slot 5 is filled with 0x5A and numbered 6, and a byte-for-byte copy is kept to compare after
  // the run.
  oldest.number = 6;
  const MessageRecord before = oldest;

  WorkerHooks hooks;
  std::atomic<int> shown{0};
  // Both hooks count their calls and drop the record; only the one matching the queued reply
  // should run.
  hooks.onByteFrame = [&](ExchangeLoop&, MessageRecord&, const ReplyPacket&) {
    shown.fetch_add(1);
    return RecordAction::kDrop;
  };
  hooks.onEventRecord = [&](ExchangeLoop&, MessageRecord&, const uint8_t*) {
    shown.fetch_add(1);
    return RecordAction::kDrop;
  };
  if (GetParam().byteFrame) {
    board().QueueByteFrame(0x0803, {0x01, 0x02, 0x03});
  } else {
    board().QueueEventRecords({Event(0, 0x00, 0x10)});
  }
  ASSERT_TRUE(StartWorker(HookedWorker(hooks)));
  LetPassesRun(2);
  StopWorker();

  // The hook ran once, yet slot 5 and the ring's sequence, write index and start index are all as
  // they were before the run.
  EXPECT_EQ(shown.load(), 1);
  EXPECT_EQ(0, std::memcmp(&oldest, &before, sizeof before)) << "row 0 still shows record 6";
  EXPECT_EQ(g_TraceSequence.load(), kTraceCapacity + 6);
  EXPECT_EQ(g_TraceWriteIndex.load(), 5);
  EXPECT_EQ(g_TraceStartIndex.load(), 5);
}

INSTANTIATE_TEST_SUITE_P(Hooks, DroppedRecordTest,
                         ::testing::Values(DropCase{"ByteFrame", true}, DropCase{"EventRecord", false}),
                         [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

TEST_F(ExchangeLoopTest, LoggedFrameCanBeFollowedByAPollInTheSamePass) {
  WorkerHooks hooks;
  // With this flag, a pass that writes and logs a frame also sends a poll right after it, as the
  // check at the end shows.
  hooks.pollAfterLoggedWrite = true;
  hooks.fillSentRecord = FillUartFrameSentRecord;
  // Slot 0's slowInitAddress starts at 0, and the check at the end shows it is still 0 after the
  // sent record for a slow-init frame is filled.
  g_TraceRecords[0].slowInitAddress = 0x00;
  board().HoldReads(true);
  ASSERT_TRUE(StartWorker(HookedWorker(hooks)));
  // The frame is queued only once the worker waits in a read, so it is written in the first pass
  // after the release.
  ASSERT_TRUE(board().WaitForWaitingRead(kWaitMs));
  const Packet frame = FramePacket(kInitSlow, {0x3C});
  ASSERT_TRUE(QueueTxPacket(frame.data(), frame.size()));
  board().HoldReads(false);
  ASSERT_TRUE(board().WaitForWrite(IsFrame, kWaitMs));
  LetPassesRun(2);
  StopWorker();
  const auto packets = board().WrittenPackets();
  size_t framePos = 0;
  // The loop finds the frame's index; the poll must be the very next packet written.
  for (size_t i = 0; i < packets.size(); ++i) {
    if (IsFrame(packets[i])) framePos = i;
  }
  ASSERT_LT(framePos + 1, packets.size());
  EXPECT_TRUE(IsPoll(packets[framePos + 1]));
  ASSERT_EQ(g_TraceCount.load(), 1);
  EXPECT_EQ(Row(0).slowInitAddress, 0x00) << "no initialisation bytes in this worker's records";
}

TEST_F(ExchangeLoopTest, WithoutTxDoneReleaseAPacketIsNeverTakenFromTheMailboxByAReply) {
  WorkerHooks hooks;
  // Without the release, no reply ever empties the mailbox, so the same packet goes out again in
  // every pass and no sent record is logged.
  hooks.txDoneReleases = false;
  const Packet can = TransmitPacket(kBusCan, 0x10);
  board().HoldReads(true);
  ASSERT_TRUE(StartWorker(HookedWorker(hooks)));
  ASSERT_TRUE(board().WaitForWaitingRead(kWaitMs));
  ASSERT_TRUE(QueueTxPacket(can.data(), can.size()));
  board().HoldReads(false);
  LetPassesRun(3);
  StopWorker();
  EXPECT_GE(Count(IsTransmit), 2u) << "written again in every pass";
  EXPECT_EQ(g_TraceCount.load(), 0);
}

}  // namespace
}  // namespace vq::test
