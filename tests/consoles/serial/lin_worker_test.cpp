// The LIN console against the emulated board: its download packet for packet, the register writes
// its worker makes at the top of a pass, the slave responses it answers, its exit texts, and the
// emulated LIN slave node it talks to.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "consoles/serial/kline_download.h"
#include "consoles/serial/lin_console.h"
#include "consoles/serial/lin_registers.h"
#include "consoles/serial/lin_worker.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/message_box.h"
#include "tests/support/board_packets.h"
#include "tests/support/exchange_loop_fixture.h"
#include "usb/emulated/emulated_board.h"
#include "usb/emulated/lin_slave_peer.h"

namespace vq {
namespace {

using test::IsFrame;
using test::IsPoll;
using test::IsRegisterRead;
using test::kWaitMs;
using test::Packet;
constexpr auto R = test::RegisterWritePacket;
constexpr auto T = test::BlockWritePacket;

Packet TableWritePacket(const LinIdTable& table) {
  Packet p{0x57, 0x2F, 64, 0x00};
  p.insert(p.end(), table.begin(), table.end());
  return p;
}

// The exchange-loop fixture with the LIN slave node on the bus.
class LinOnBoard : public test::ExchangeLoopTest {
 protected:
  void SetUp() override {
    test::ExchangeLoopTest::SetUp();
    // Bytes a packet does not set are what the previous one left; start from zeros.
    std::memset(g_RegCmdPacket, 0, sizeof g_RegCmdPacket);
    std::memset(g_CmdPacket, 0, sizeof g_CmdPacket);
    g_RegWriteRequest.store(0);
    peer_ = std::make_shared<emu::LinSlavePeer>();
    board().SetPeer(peer_);
    board().ClearLog();
  }

  WorkerBody LinWorker() { return BindWorker(&LinThreadProc, rows_); }

  // The packets written, polls left out.
  static std::vector<Packet> NonPolls() {
    std::vector<Packet> out;
    for (const Packet& p : board().WrittenPackets()) {
      if (!IsPoll(p)) out.push_back(p);
    }
    return out;
  }

  LinSlaveRows rows_;
  std::shared_ptr<emu::LinSlavePeer> peer_;
};

// ---- The download -------------------------------------------------------------------------------

TEST_F(LinOnBoard, DownloadWritesTheImageTheTableAndTheFourBuffersInOrder) {
  LinRegisterImage image = LinDefaultImage();
  image.kline.brg = 259;
  image.idTable[0x10] = 0xC8;
  ASSERT_EQ(RunDownload(LinDownloadPlan(image)), 1);
  LinIdTable table = DefaultLinIdTable();
  table[0x10] = 0xC8;
  const std::vector<Packet> expected = {
      R(0x17, 0x00), R(0x3B, 0xFF), R(0x05, 0x00), R(0x01, 0x95),
      R(0x42, 8),    R(0x44, 0),    R(0x45, 10),   R(0x3C, 0x00),
      R(0x2D, 0x00), R(0x36, 0x00), R(0x37, 0x00), R(0x35, 0x00),
      T(0x2A, {0x03, 0x01}),
      TableWritePacket(table),
      T(0x30, {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}),
      T(0x31, {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27}),
      T(0x32, {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}),
      T(0x33, {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7}),
  };
  EXPECT_EQ(board().WrittenPackets(), expected);
  EXPECT_EQ(emu::LinSlavePeer::TableEntry(board(), 0x10), 0xC8) << "the node follows the table it was given";
}

TEST_F(LinOnBoard, DownloadStopsAtTheFirstFailedWrite) {
  board().FailWrite(14, emu::FaultKind::kFailAtOnce);  // the table write
  EXPECT_EQ(RunDownload(LinDownloadPlan(LinDefaultImage())), 0);
  EXPECT_EQ(board().WrittenCount(), 13u);
}

// ---- Register writes at the top of a pass ------------------------------------------------------

TEST_F(LinOnBoard, QueuedBlockWriteGoesOutOnceBeforeThePollOfTheNextPass) {
  StartHeld(LinWorker());
  const Packet lackb1 = LinLackbWritePacket(1, {1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_TRUE(QueueRegisterWrite(lackb1));
  EXPECT_FALSE(QueueRegisterWrite(LinLackbWritePacket(2, {}))) << "one request at a time";
  board().HoldReads(false);
  LetPassesRun(3);
  StopWorker();
  const std::vector<Packet> log = board().WrittenPackets();
  ASSERT_GE(log.size(), 4u);
  EXPECT_TRUE(IsPoll(log[0]));
  EXPECT_EQ(log[1], lackb1);
  EXPECT_TRUE(IsPoll(log[2]));
  EXPECT_EQ(NonPolls(), (std::vector<Packet>{lackb1, {0xB2, 0x00, 0x07, 0x00}}));
  EXPECT_EQ(g_RegWriteRequest.load(), 0);
  EXPECT_EQ(board().Block(0x31), (Packet{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(LinOnBoard, RequestLeftBeforeStartNeverRepeatsTheLastDownloadPacket) {
  FakeConsoleTimers timers;
  LinConsole console(timers);
  ASSERT_EQ(console.WriteLinRegisters(), 1);
  // SET pressed while stopped: the request sits on g_RegCmdPacket, which the download reused.
  console.OnBnClickedSetLackb(0);
  ASSERT_EQ(g_RegWriteRequest.load(), 1);
  RunDownload(LinDownloadPlan(console.image));  // the next Start's download ends with LACKB3
  board().ClearLog();
  ASSERT_TRUE(StartWorker(LinWorker()));
  EXPECT_EQ(g_RegWriteRequest.load(), 0);
  LetPassesRun(3);
  StopWorker();
  EXPECT_EQ(NonPolls(), (std::vector<Packet>{{0xB2, 0x00, 0x07, 0x00}}));
}

TEST_F(LinOnBoard, FailedRegisterWriteEndsTheRun) {
  StartHeld(LinWorker());
  ASSERT_TRUE(QueueRegisterWrite(LinLackbWritePacket(3, {})));
  board().FailWrite(1, emu::FaultKind::kFailAtOnce);
  board().HoldReads(false);
  WaitForWorkerEnd();
  EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"Device Error! write 1"});
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
}

// ---- Master frames ----------------------------------------------------------------------------

TEST_F(LinOnBoard, MasterFrameIsLoggedAtItsWriteAndTheSamePassPollsAndReads) {
  StartHeld(LinWorker());
  FakeConsoleTimers timers;
  LinConsole console(timers);
  console.OnTextChanged(lin_ids::kMasterId, "60");  // the diagnostic master request
  console.OnButton(lin_ids::kSend);
  board().HoldReads(false);
  ASSERT_TRUE(board().WaitForWrite(IsFrame, kWaitMs));
  LetPassesRun(2);
  StopWorker();
  const std::vector<Packet> log = board().WrittenPackets();
  size_t at = 0;
  while (at < log.size() && !IsFrame(log[at])) ++at;
  ASSERT_LT(at + 1, log.size());
  EXPECT_TRUE(IsRegisterRead(log[at - 1])) << "the busy check";
  EXPECT_TRUE(IsPoll(log[at + 1])) << "poll in the same pass";
  ASSERT_GE(g_TraceCount.load(), 1);
  const MessageRecord sent = Row(0);
  EXPECT_EQ(sent.direction, 0);
  EXPECT_EQ(sent.info, 9);
  EXPECT_EQ(Packet(sent.data, sent.data + 9), (Packet{0x3C, 0, 1, 2, 3, 4, 5, 6, 7}));
  // The node consumed it, with the checksum the console showed.
  ASSERT_EQ(peer_->Consumed().size(), 1u);
  EXPECT_EQ(peer_->Consumed()[0].checksum, console.checksum);
  EXPECT_EQ(console.checksum, 0xE3);
}

// ---- Slave responses --------------------------------------------------------------------------

TEST_F(LinOnBoard, HeaderAskingForAResponseIsAnsweredFromTheFirstMatchingRow) {
  rows_.SetId(5, 11);  // rows 1 and 5 both answer ID 11: row 1 wins
  StartHeld(LinWorker());
  peer_->InjectHeader(board(), 11);  // answered from row 1
  peer_->InjectHeader(board(), 5);   // no row: stays a received record
  board().HoldReads(false);
  LetPassesRun(4);
  StopWorker();

  const Packet response{0x57, 0x3F, 10, 0x00, 0x08, 0x80, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
  EXPECT_EQ(NonPolls(), (std::vector<Packet>{response, {0xB2, 0x00, 0x07, 0x00}}));
  EXPECT_EQ(peer_->SlaveResponses(), (std::vector<Packet>{{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}}));

  ASSERT_EQ(g_TraceCount.load(), 2);
  const MessageRecord answered = Row(0);
  EXPECT_EQ(answered.direction, 0) << "listed as sent";
  EXPECT_EQ(answered.info, 0x8009) << "count grew by 8, bit 15 kept";
  EXPECT_EQ(Packet(answered.data, answered.data + 9), (Packet{11, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17}));
  const MessageRecord unanswered = Row(1);
  EXPECT_EQ(unanswered.direction, 1);
  EXPECT_EQ(unanswered.info, 0x8001);
}

TEST_F(LinOnBoard, AnsweredCountStaysWithinTheBytesReadAndTheRecord) {
  StartHeld(LinWorker());
  // The word claims 511 bytes; 3 arrived.
  board().QueueRawReply({0x00, REPLY_KLINE_FRAME, 0xFF, 0x81, 10, 0xAA, 0xBB});
  // A whole 260-byte frame asking for a response.
  Packet full{0x00, REPLY_KLINE_FRAME, 0x04, 0x81};
  full.push_back(12);
  full.resize(4 + 260, 0xCC);
  board().QueueRawReply(full);
  board().HoldReads(false);
  LetPassesRun(4);
  StopWorker();
  ASSERT_EQ(g_TraceCount.load(), 2);
  EXPECT_EQ(Row(0).info, 0x8000 | (3 + 8));
  EXPECT_EQ(Row(1).info, 0x8000 | 260);
  EXPECT_EQ(Row(1).data[9], 0xCC) << "bytes after the row's keep what was received";
}

TEST_F(LinOnBoard, RowEditedWhileTheWorkerAnswersGoesOutWholeNeverMixed) {
  std::array<uint8_t, kLinSlaveRowSize> data;
  data.fill(0xFF);
  rows_.SetData(0, data);
  ASSERT_TRUE(StartWorker(LinWorker()));
  constexpr int kHeaders = 40;
  for (int i = 0; i < kHeaders; ++i) peer_->InjectHeader(board(), 10);
  // The user-interface side rewrites row 0 the whole time.
  uint8_t fill = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  while (peer_->SlaveResponses().size() < static_cast<size_t>(kHeaders) &&
         std::chrono::steady_clock::now() < deadline) {
    data.fill(fill);
    rows_.SetData(0, data);
    fill = static_cast<uint8_t>(fill + 1);
  }
  StopWorker();
  ASSERT_EQ(peer_->SlaveResponses().size(), static_cast<size_t>(kHeaders));
  for (const Packet& response : peer_->SlaveResponses()) {
    ASSERT_EQ(response.size(), kLinSlaveRowSize);
    EXPECT_EQ(std::count(response.begin(), response.end(), response[0]), 8) << "one row state, whole";
  }
}

// ---- Exit texts -------------------------------------------------------------------------------

struct ExitCase {
  const char* name;
  void (*fault)(emu::EmulatedBoard&);
  const char* text;
};

TEST_F(LinOnBoard, ExitTexts) {
  const ExitCase cases[] = {
      {"poll", [](emu::EmulatedBoard& b) { b.FailWrite(1, emu::FaultKind::kFailAtOnce); }, "Device Error! write 2"},
      {"read", [](emu::EmulatedBoard& b) { b.FailRead(1, emu::FaultKind::kFailAtOnce); }, "Device Error! Read 1"},
      {"protection", [](emu::EmulatedBoard& b) { b.TripProtection(); }, "VQ2640 K Protection!"},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_->Clear();
    board().ClearLog();
    c.fault(board());
    ASSERT_TRUE(StartWorker(LinWorker()));
    WaitForWorkerEnd();
    EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{c.text});
  }
}

// ---- The emulated slave node ------------------------------------------------------------------

TEST_F(LinOnBoard, SlaveNodeAnswersPublishedIdsByTheTableAndReportsAScriptedChecksumError) {
  LinIdTable table = DefaultLinIdTable();
  table[0x31] |= 0x08;  // enhanced
  ASSERT_EQ(WriteFrameData(0x2F, 64, table.data()), 1);

  struct Case {
    uint8_t id;
    bool scriptError;
    size_t length;
    bool enhanced;
    bool answered;
  };
  const Case cases[] = {
      {0x10, false, 2, false, true},  // 2 bytes, classic
      {0x30, false, 8, false, true},  // 8 bytes, classic
      {0x31, false, 8, true, true},   // 8 bytes, enhanced as the table says
      {0x3D, true, 8, false, true},   // checksum error scripted
      {0x05, false, 0, false, false}, // not published
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.id));
    if (c.scriptError) peer_->ScriptChecksumError();
    const size_t before = board().QueuedBusItems();
    peer_->OnFrameSent(board(), 1, {c.id});
    if (!c.answered) {
      EXPECT_EQ(board().QueuedBusItems(), before);
      continue;
    }
    ASSERT_EQ(board().QueuedBusItems(), before + 1);
    const Packet data = emu::LinSlavePeer::PublishedData(c.id, c.length);
    const uint8_t entry = c.enhanced ? 0x08 : 0x00;
    uint8_t checksum = LinFrameChecksum(entry, c.id, data.data(), data.size());
    if (c.scriptError) checksum = static_cast<uint8_t>(~checksum);
    const emu::LinSlavePeer::LinFrame answered = peer_->Answered().back();
    EXPECT_EQ(answered.data, data);
    EXPECT_EQ(answered.checksum, checksum);
  }
  // The replies as the host reads them: [ID, data, checksum], bit 11 only on the scripted error.
  ASSERT_EQ(SendPollCommand(), 1);
  ASSERT_GT(ReadPacket(100, kPacketSize, g_ReplyPacket), 0);
  EXPECT_EQ(ReadLe16(g_ReplyPacket + 2), 4);
  EXPECT_EQ(Packet(g_ReplyPacket + 4, g_ReplyPacket + 8), (Packet{0x10, 0x40, 0x41, 0x7E}));
  for (uint16_t expected : {0x000A, 0x000A, 0x080A}) {
    ASSERT_EQ(SendPollCommand(), 1);
    ASSERT_GT(ReadPacket(100, kPacketSize, g_ReplyPacket), 0);
    EXPECT_EQ(ReadLe16(g_ReplyPacket + 2), expected);
  }
}

// A header followed by the master's data is the master publishing the frame: the node consumes it
// whichever IDs it publishes, and puts nothing more on the bus. Only a header alone (the console
// sends that for an ID whose SRP is 1) asks the node for its data. The header word's count says what
// goes on the bus, never more than the packet holds; with bit 15 set the frame is the host's slave
// response, neither consumed nor answered.
TEST_F(LinOnBoard, SlaveNodeConsumesEveryHeaderSentWithDataAndAnswersOnlyAHeaderAlone) {
  enum class Outcome { kConsumed, kAnswered, kIgnored, kSlaveResponse };
  struct Case {
    uint16_t header;  // the header word: the byte count, bit 15 for a slave response
    Packet bytes;     // ID and data, as the console hands them to the chip
    Outcome outcome;
    Packet data;      // a consumed frame's data as it went on the bus
  };
  const Case cases[] = {
      {9, {0x30, 0, 1, 2, 3, 4, 5, 6, 7}, Outcome::kConsumed, {0, 1, 2, 3, 4, 5, 6, 7}},  // the default frame
      {3, {0x10, 0xAA, 0xBB}, Outcome::kConsumed, {0xAA, 0xBB}},           // published too
      {9, {0x3C, 0, 1, 2, 3, 4, 5, 6, 7}, Outcome::kConsumed, {0, 1, 2, 3, 4, 5, 6, 7}},  // diagnostic request
      {3, {0x3D, 0x11, 0x22}, Outcome::kConsumed, {0x11, 0x22}},           // the slave response ID, with data
      {5, {0x20, 1, 2, 3, 4}, Outcome::kConsumed, {1, 2, 3, 4}},           // not published
      {9, {0x21, 5, 6}, Outcome::kConsumed, {5, 6}},                       // count beyond the packet: what it holds
      {3, {0x22, 7, 8, 9, 10}, Outcome::kConsumed, {7, 8}},                // count short of the packet: the count
      {1, {0x30}, Outcome::kAnswered, {}},                                 // header alone, published
      {1, {0x31, 0, 1, 2, 3, 4, 5, 6, 7}, Outcome::kAnswered, {}},         // count 1: the header alone goes out
      {1, {0x3D}, Outcome::kAnswered, {}},                                 // the diagnostic slave response
      {1, {0x20}, Outcome::kIgnored, {}},                                  // header alone, not published
      {1, {0x3C}, Outcome::kIgnored, {}},                                  // the master request is the master's
      {1, {0x22, 1, 2, 3}, Outcome::kIgnored, {}},                         // count 1, not published
      {0, {0x30, 1, 2}, Outcome::kIgnored, {}},                            // nothing goes out
      {0x8009, {0x30, 0, 1, 2, 3, 4, 5, 6, 7}, Outcome::kSlaveResponse, {}},  // the host answers a header
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ID " << int(c.bytes[0]) << ", header 0x" << std::hex << c.header);
    const size_t answered = peer_->Answered().size();
    const size_t consumed = peer_->Consumed().size();
    const size_t responses = peer_->SlaveResponses().size();
    const size_t queued = board().QueuedBusItems();
    peer_->OnFrameSent(board(), c.header, c.bytes);
    const bool answers = c.outcome == Outcome::kAnswered;
    EXPECT_EQ(peer_->Answered().size(), answered + (answers ? 1 : 0));
    EXPECT_EQ(board().QueuedBusItems(), queued + (answers ? 1 : 0));
    EXPECT_EQ(peer_->SlaveResponses().size(), responses + (c.outcome == Outcome::kSlaveResponse ? 1 : 0));
    ASSERT_EQ(peer_->Consumed().size(), consumed + (c.outcome == Outcome::kConsumed ? 1 : 0));
    if (c.outcome == Outcome::kConsumed) {
      EXPECT_EQ(peer_->Consumed().back().id, c.bytes[0]);
      EXPECT_EQ(peer_->Consumed().back().data, c.data);
    }
    if (answers) {
      const uint8_t id = c.bytes[0];
      EXPECT_EQ(peer_->Answered().back().id, id);
      EXPECT_EQ(peer_->Answered().back().data, emu::LinSlavePeer::PublishedData(id, 8));
    }
  }
  EXPECT_EQ(peer_->Consumed()[0].checksum, 0xE3) << "the default frame with the console's checksum";
  // The one answer as the host reads it: eight bytes and the classic checksum.
  ASSERT_EQ(SendPollCommand(), 1);
  ASSERT_GT(ReadPacket(100, kPacketSize, g_ReplyPacket), 0);
  EXPECT_EQ(ReadLe16(g_ReplyPacket + 2), 10);
  EXPECT_EQ(Packet(g_ReplyPacket + 4, g_ReplyPacket + 14),
            (Packet{0x30, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xDD}));
}

}  // namespace
}  // namespace vq
