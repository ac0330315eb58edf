// The CAN download and the CAN worker against the emulated board (a silent bus: the test scripts
// every reply): the exact packets, the long transfer, the busy bit and the event records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "consoles/can/can_worker.h"
#include "consoles/can/iso15765_console.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "tests/consoles/can/can_packets.h"
#include "tests/consoles/can/can_board_fixture.h"
#include "tests/support/exchange_loop_fixture.h"
#include "usb/emulated/emulated_board.h"

namespace vq::test {
namespace {

// Matches the read of register 0x2A that the worker makes before a long transfer;
// MakeRegisterBusy(0x2A, 0x01, 2) in a later test holds its bit 0x01 set for two reads. The size
// check keeps a short packet from being indexed past its end.
bool IsBusyRead(const Packet& p) { return p.size() >= 2 && p[0] == CMD_READ_REGISTER && p[1] == 0x2A; }
// Matches the data write to 0x3E that carries the long buffer: a 4-byte header, with the byte
// count little-endian in bytes 2 and 3, then the bytes themselves.
bool IsLongBuffer(const Packet& p) { return p.size() >= 2 && p[0] == CMD_WRITE_DATA && p[1] == 0x3E; }
// Matches the block write to block 0x23, the block the ISO 15765 console names as firstFrameBlock,
// so it is the write that hands the First Frame to the chip.
bool IsFirstFrameBlock(const Packet& p) { return p.size() >= 2 && p[0] == CMD_WRITE_BLOCK && p[1] == 0x23; }
// The first three bytes of a register write (byte 3 is what the previous command left).
Packet RegisterWrite(const Packet& p) { return Packet(p.begin(), p.begin() + std::min<size_t>(p.size(), 3)); }

// Board tests for the ISO 15765 worker: the fixture's emulated board logs every packet written,
// and each reply is scripted by the test.
class CanBoardTest : public CanBoardFixture {
 protected:

  // The worker starts with the board's reads held. Each test queues its requests and scripts its
  // replies first, then calls HoldReads(false), so the worker's first pass already sees them.
  void StartHeld() { ExchangeLoopTest::StartHeld(BindWorker(&ISO15765ThreadProc, context_)); }

  // Declared before context_ because members are built in declaration order, and the console takes
  // this object by reference while it is being constructed.
  FakeConsoleTimers timers_;
  Iso15765Console context_{timers_};  // the worker's context (it reads nothing of it)
};

// WriteISO15765Registers returns 1 once every packet of the download has been written. The log
// must equal the reference list exactly, in order and byte for byte.
TEST_F(CanBoardTest, Iso15765DefaultDownloadPacketForPacket) {
  Iso15765Console console(timers_);
  ASSERT_EQ(console.WriteISO15765Registers(), 1);
  EXPECT_EQ(board().WrittenPackets(), Iso15765DefaultDownloadPackets());
}

// FailWrite counts from 1, so write 18 fails and only the 17 packets before it are logged. The
// download returns 0 and writes nothing after the failure.
TEST_F(CanBoardTest, AFailedWriteStopsTheDownloadThere) {
  Iso15765Console console(timers_);
  board().FailWrite(18, emu::FaultKind::kFailAtOnce);  // R 0x60, the first timer register
  EXPECT_EQ(console.WriteISO15765Registers(), 0);
  const std::vector<Packet> all = Iso15765DefaultDownloadPackets();
  EXPECT_EQ(board().WrittenPackets(), std::vector<Packet>(all.begin(), all.begin() + 17));
}

TEST_F(CanBoardTest, LongTransferOfTheDefaultMessage) {
  Iso15765Console console(timers_);
  StartHeld();
  console.OnBnClickedSendMultiFrame();
  // The press queues the transfer only because the held worker is running; the flag stays 1 until
  // a worker pass sends it.
  ASSERT_EQ(g_MultiFrameSendPending.load(), 1);
  board().HoldReads(false);
  // The First Frame block is the last write of the transfer. The two extra passes let that pass
  // finish and reach its poll and its trace record.
  ASSERT_TRUE(board().WaitForWrite(IsFirstFrameBlock, kWaitMs));
  LetPassesRun(2);
  StopWorker();

  const auto packets = board().WrittenPackets();
  size_t at = 0;
  while (at < packets.size() && !IsBusyRead(packets[at])) ++at;
  // When no busy read is found, at equals the packet count, so this fails before any packet is
  // indexed.
  ASSERT_LT(at + 3, packets.size());
  EXPECT_TRUE(IsLongBuffer(packets[at + 1]));
  ASSERT_EQ(packets[at + 1].size(), 4u + 256);
  // 256 = 0x0100, written low byte first, so byte 2 is 0x00 and byte 3 is 0x01.
  EXPECT_EQ(packets[at + 1][2], 0x00);
  EXPECT_EQ(packets[at + 1][3], 0x01) << "256 little-endian";
  // Byte 4 is the first buffer byte; the console's default long buffer starts with 06.
  EXPECT_EQ(packets[at + 1][4], 0x06);
  // The count goes through the register-write buffer, whose byte 3 the last block write of the
  // download left 0; the long buffer and the First Frame go from the command buffer, so the poll
  // that follows carries the First Frame's block number in its byte 1.
  EXPECT_EQ(packets[at + 2], (Packet{0x52, 0x2B, 0xFC, 0x00}));
  ASSERT_TRUE(IsFirstFrameBlock(packets[at + 3]));
  // 20 bytes: the 4-byte block-write header followed by the 16-byte frame image. Byte 2 of the
  // header, 0x10, is that length.
  ASSERT_EQ(packets[at + 3].size(), 20u);
  EXPECT_EQ(Packet(packets[at + 3].begin(), packets[at + 3].begin() + 4), (Packet{0x54, 0x23, 0x10, 0x00}));
  // Bytes 6 and 7 of the image are the frame's first two data bytes. These are the First Frame PCI
  // 0x11 and the length low byte 0x02, because 258 = 0x102.
  const Packet ff(packets[at + 3].begin() + 4, packets[at + 3].end());
  EXPECT_EQ(packets[at + 4], (Packet{0xA0, 0x23, 0x04, 0x00})) << "the pass goes on with its poll";
  // The long buffer goes out once per transfer, and the flag is cleared when it has been sent.
  EXPECT_EQ(Count(IsLongBuffer), 1u);
  EXPECT_EQ(g_MultiFrameSendPending.load(), 0);

  // Only the First Frame becomes a record; the long-buffer and register writes are not logged as
  // CAN traffic.
  ASSERT_EQ(g_TraceCount.load(), 1);
  const MessageRecord r = Row(0);
  // Direction 0 marks a frame the board sent; received event records carry direction 1.
  EXPECT_EQ(r.direction, 0);
  EXPECT_EQ(r.busType, kBusCan);
  EXPECT_EQ(r.info, 16);
  EXPECT_EQ(Packet(r.data, r.data + 16), ff);
  EXPECT_EQ(ff[6], 0x11);
  EXPECT_EQ(ff[7], 0x02);
}

TEST_F(CanBoardTest, ShortLongTransferWaitsWhileTheChipIsBusy) {
  Iso15765Console console(timers_);
  // A 20-byte message leaves 20 − 6 = 14 bytes after the six the First Frame carries, and 14 is
  // the count checked in the register write.
  console.OnTextChanged(iso15765_ids::kMessageLength, "20");
  StartHeld();
  // The first two reads of 0x2A report the bit set and the third reports it clear, so three busy
  // reads are expected.
  board().MakeRegisterBusy(0x2A, 0x01, 2);
  console.OnBnClickedSendMultiFrame();
  board().HoldReads(false);
  ASSERT_TRUE(board().WaitForWrite(IsFirstFrameBlock, kWaitMs));
  StopWorker();

  const auto packets = board().WrittenPackets();
  std::vector<size_t> reads;
  for (size_t i = 0; i < packets.size(); ++i) {
    if (IsBusyRead(packets[i])) reads.push_back(i);
  }
  ASSERT_EQ(reads.size(), 3u) << "two busy reads, then the free one";
  // After each busy read comes a poll instead of the long buffer. The worker keeps up its normal
  // pass and tries again on the next one.
  EXPECT_TRUE(IsPoll(packets[reads[0] + 1])) << "the poll goes on while the chip is busy";
  EXPECT_TRUE(IsPoll(packets[reads[1] + 1]));
  ASSERT_TRUE(IsLongBuffer(packets[reads[2] + 1]));
  EXPECT_EQ(packets[reads[2] + 1].size(), 4u + 28);
  // Only the first three bytes are compared, because byte 3 is whatever the previous use of the
  // buffer left there.
  EXPECT_EQ(RegisterWrite(packets[reads[2] + 2]), (Packet{0x52, 0x2B, 14}));
  EXPECT_EQ(Count(IsLongBuffer), 1u);
}

// Write 1 is the busy read, 2 the long buffer, 3 the count register and 4 the First Frame block.
// Each case fails one step and expects that step's message text.
TEST_F(CanBoardTest, FailedLongTransferWritesEndTheRun) {
  const struct {
    int failingWrite;  // counted from the busy read
    const char* text;
  } cases[] = {{2, "Device Error! write wrlong buff"}, {4, "Device Error! write FF txbuff"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Iso15765Console console(timers_);
    StartHeld();
    console.OnBnClickedSendMultiFrame();
    board().FailWrite(c.failingWrite, emu::FaultKind::kFailAtOnce);
    board().HoldReads(false);
    // A failed write ends the run with the stop packet, which is written once.
    ASSERT_TRUE(board().WaitForWrite(IsStop, kWaitMs));
    g_WorkerThread.Join(UiEventPump());
    EXPECT_EQ(g_ProtocolRunning.load(), 0);
    ASSERT_FALSE(boxes_->Calls().empty());
    EXPECT_EQ(boxes_->Calls().back().text, c.text);
    EXPECT_EQ(Count(IsStop), 1u);
    // The worker leaves the flag set after a failure, so the test clears it and the board log
    // itself; otherwise the next case's press would not queue and its packet indexes would be
    // wrong.
    EXPECT_EQ(g_MultiFrameSendPending.load(), 1) << "the transfer stays pending";
    g_MultiFrameSendPending.store(0);
    board().ClearLog();
  }
}

// Builds an event record whose bytes count up from fill and whose byte 3 carries kind in its high
// nibble. For example, CanEvent(3, 0x20) gives byte 3 = (3 << 4) | (0x23 & 0x0F) = 0x33, and byte
// 0 stays 0x20.
emu::EventRecord CanEvent(uint8_t kind, uint8_t fill) {
  emu::EventRecord r{};
  for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<uint8_t>(fill + i);
  r[3] = static_cast<uint8_t>(kind << 4 | (r[3] & 0x0F));
  return r;
}

// Kind 3 is read as an error report and kinds 0 are read as CAN frames. Byte 0 of each record
// (0x10, 0x20, 0x30) ties every row to its record.
TEST_F(CanBoardTest, EventRecordsWithAnErrorReportInTheMiddle) {
  StartHeld();
  board().QueueEventRecords({CanEvent(0, 0x10), CanEvent(3, 0x20), CanEvent(0, 0x30)});
  board().HoldReads(false);
  LetPassesRun(2);
  StopWorker();
  ASSERT_EQ(g_TraceCount.load(), 3);
  const uint8_t busTypes[3] = {kBusCan, kBusError, kBusCan};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Row(i).direction, 1);
    EXPECT_EQ(Row(i).busType, busTypes[i]);
    EXPECT_EQ(Row(i).info, 0);
    // All three records come from one reply, and every row carries the same time as the first.
    EXPECT_EQ(Row(i).time, Row(0).time);
    EXPECT_EQ(Row(i).data[0], 0x10 * (i + 1));
  }
}

TEST_F(CanBoardTest, RecordCountsAreBoundedByWhatWasRead) {
  // The word claims 5 records but only 2 whole ones were read (and a part of a third); a J1850 kind
  // and the byte-frame flag change nothing for a CAN worker.
  Packet lying{0x00, REPLY_KLINE_FRAME, 0x05, 0x00};
  // Two whole records follow the 4-byte reply header, whose byte 2 claims five records.
  for (const auto& record : {CanEvent(2, 0x40), CanEvent(0, 0x50)}) lying.insert(lying.end(), record.begin(), record.end());
  // Seven bytes are too few for a record, so the partial third one is dropped and only two rows
  // are logged.
  lying.insert(lying.end(), 7, 0xEE);
  StartHeld();
  board().QueueRawReply(lying);
  board().HoldReads(false);
  LetPassesRun(2);
  StopWorker();
  ASSERT_EQ(g_TraceCount.load(), 2);
  EXPECT_EQ(Row(0).busType, kBusCan) << "kind 2 is no J1850 frame on the CAN bus";
  EXPECT_EQ(Row(0).direction, 1);
  EXPECT_EQ(Row(1).data[0], 0x50);
}

TEST_F(CanBoardTest, QueuedFrameIsLoggedOnceWhenTheBoardTakesIt) {
  Iso15765Console console(timers_);
  StartHeld();
  console.OnBnClickedSend();
  ASSERT_EQ(g_SendFrameRequest.load(), 1);
  board().HoldReads(false);
  // A 20-byte write starting 0xA0 is a poll that carries the queued frame image after its 4-byte
  // header.
  ASSERT_TRUE(board().WaitForWrite([](const Packet& p) { return p.size() == 20 && p[0] == 0xA0; }, kWaitMs));
  LetPassesRun(2);
  StopWorker();
  ASSERT_EQ(g_TraceCount.load(), 1);
  EXPECT_EQ(Row(0).direction, 0);
  EXPECT_EQ(Row(0).busType, kBusCan);
  EXPECT_EQ(Row(0).info, 16);
  EXPECT_EQ(CanFrameImage::Decode(Row(0).data).Identifier(), 0x7DFu);
  // The request is cleared once the board has taken the frame, and the frame is logged exactly
  // once.
  EXPECT_EQ(g_SendFrameRequest.load(), 0);
}

TEST_F(CanBoardTest, ReadTimeOutEndsTheRun) {
  // A 1 ms fault timeout makes the scripted time-out return at once instead of stalling the test.
  emu::SetFaultTimeoutMs(1);
  StartHeld();
  board().FailRead(1, emu::FaultKind::kTimeOut);
  board().HoldReads(false);
  ASSERT_TRUE(board().WaitForWrite(IsStop, kWaitMs));
  g_WorkerThread.Join(UiEventPump());
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  ASSERT_EQ(boxes_->Calls().size(), 1u);
  // The message names the failing read; here it is the first one.
  EXPECT_EQ(boxes_->Calls()[0].text, "Device Error! Read 1");
  EXPECT_EQ(Count(IsStop), 1u);
}

}  // namespace
}  // namespace vq::test
