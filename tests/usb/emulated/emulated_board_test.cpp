// The emulated board as the rest of the project relies on it: handles, replies, the bus queue,
// scripted faults, unplugging, and the default K-line ECU.
#include "usb/emulated/emulated_board.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

#include "usb/emulated/default_peers.h"
#include "usb/emulated/kline_peer.h"

namespace vq::emu {
namespace {

using Bytes = std::vector<uint8_t>;

// The identity and endpoint that open and getDeviceCount match; the identity match ignores case.
constexpr const char* kVidPid = "vid_04d8&pid_000c";
constexpr const char* kEndpoint = "\\MCHP_EP1";

// The outcome of one read call: whether it succeeded and the bytes it delivered.
struct ReadResult {
  bool ok = false;
  Bytes bytes;
};

// A bare board test: the pipes are opened only by the tests that need them, through OpenPipes.
class EmulatedBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetBoards();
    SetLatencyMs(0);
    // Keeps time-out faults to 1 ms, so fault tests stay quick.
    SetFaultTimeoutMs(1);
    api_ = EntryPoints();
  }
  void TearDown() override { ResetBoards(); }

  void* Open(uint32_t direction, uint32_t instance = 0) {
    return api_.open(instance, kVidPid, kEndpoint, direction, 0);
  }
  void OpenPipes(uint32_t instance = 0) {
    write_ = Open(MPUSB_DIRECTION_WRITE, instance);
    read_ = Open(MPUSB_DIRECTION_READ, instance);
    ASSERT_NE(write_, MPUSB_INVALID_HANDLE);
    ASSERT_NE(read_, MPUSB_INVALID_HANDLE);
  }
  // Writes through `handle`, or through the fixture's write pipe when it is null. It also checks
  // that the sent count is set on both outcomes: the full size on success, 0 on failure.
  bool Write(const Bytes& packet, void* handle = nullptr) {
    // Preset to an impossible count, so the check shows the call really wrote `sent`.
    uint32_t sent = 0xDEAD;
    bool ok = api_.write(handle ? handle : write_, packet.data(), static_cast<uint32_t>(packet.size()), &sent, 500) != 0;
    EXPECT_EQ(sent, ok ? packet.size() : 0u);
    return ok;
  }
  // Reads into a buffer prefilled with 0xEE and trims it to the received count, so `bytes` holds
  // only what the board delivered. A failed read must report 0 bytes.
  ReadResult Read(uint32_t length = 268, uint32_t timeoutMs = 1500, void* handle = nullptr) {
    Bytes buffer(length, 0xEE);
    uint32_t received = 0xDEAD;
    ReadResult r;
    r.ok = api_.read(handle ? handle : read_, buffer.data(), length, &received, timeoutMs) != 0;
    EXPECT_LE(received, length);
    if (!r.ok) {
      EXPECT_EQ(received, 0u);
    }
    // The min guards the resize against a received count above the length, which the check above
    // reports.
    buffer.resize(std::min<uint32_t>(received, length));
    r.bytes = buffer;
    return r;
  }
  // One exchange: the poll, then its reply.
  ReadResult Poll() {
    EXPECT_TRUE(Write({0xA0, 0x00, 0x04, 0x00}));
    return Read();
  }

  MpusbEntryPoints api_{};
  void* write_ = MPUSB_INVALID_HANDLE;
  void* read_ = MPUSB_INVALID_HANDLE;
};

// A 4-byte reply header: zero, the flags, then the little-endian word; Head(0x10, 0x0803) gives 00
// 10 03 08.
Bytes Head(uint8_t flags, uint16_t word) {
  return {0x00, flags, static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8)};
}

// Appends `b` to a copy of `a`, to build an expected header followed by its payload.
Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- Handles ------------------------------------------------------------------------------

TEST_F(EmulatedBoardTest, OpenMatchesIdentityEndpointDirectionAndInstance) {
  EXPECT_EQ(api_.getDeviceCount(kVidPid), 1u);
  // The identity is matched without regard to case.
  EXPECT_EQ(api_.getDeviceCount("VID_04D8&PID_000C"), 1u);
  EXPECT_EQ(api_.getDeviceCount("vid_04d8&pid_000d"), 0u);
  // A null identity counts zero boards rather than failing.
  EXPECT_EQ(api_.getDeviceCount(nullptr), 0u);
  EXPECT_NE(api_.getDllVersion(), 0u);

  void* w = Open(MPUSB_DIRECTION_WRITE);
  void* r = Open(MPUSB_DIRECTION_READ);
  EXPECT_NE(w, MPUSB_INVALID_HANDLE);
  EXPECT_NE(r, MPUSB_INVALID_HANDLE);
  EXPECT_NE(w, r);
  EXPECT_NE(w, nullptr);

  EXPECT_EQ(api_.open(0, "vid_1234&pid_000c", kEndpoint, 0, 0), MPUSB_INVALID_HANDLE);
  EXPECT_EQ(api_.open(0, kVidPid, "\\MCHP_EP2", 0, 0), MPUSB_INVALID_HANDLE);
  EXPECT_EQ(api_.open(0, kVidPid, nullptr, 0, 0), MPUSB_INVALID_HANDLE);
  // Direction 2 is neither of the two directions and is refused.
  EXPECT_EQ(api_.open(0, kVidPid, kEndpoint, 2, 0), MPUSB_INVALID_HANDLE);
  // Instance 1 does not exist while only one board is attached.
  EXPECT_EQ(api_.open(1, kVidPid, kEndpoint, 0, 0), MPUSB_INVALID_HANDLE);
  // Only the two good opens hold handles; the refused ones leave none behind.
  EXPECT_EQ(OpenHandleCount(), 2u);
  EXPECT_EQ(api_.close(w), 1u);
  EXPECT_EQ(api_.close(r), 1u);
  EXPECT_EQ(OpenHandleCount(), 0u);
}

// Each kind of bad handle must fail on write, read and readInt, and set the count to 0.
TEST_F(EmulatedBoardTest, EveryCallOnABadHandleFailsCleanly) {
  OpenPipes();
  // A handle that was opened and then closed, so it is stale.
  void* closed = Open(MPUSB_DIRECTION_WRITE);
  ASSERT_EQ(api_.close(closed), 1u);
  const Bytes poll = {0xA0, 0x00, 0x04, 0x00};
  struct Case {
    const char* name;
    void* forWrite;
    void* forRead;
  } cases[] = {
      {"null", nullptr, nullptr},
      {"invalid", MPUSB_INVALID_HANDLE, MPUSB_INVALID_HANDLE},
      {"made up", reinterpret_cast<void*>(0x1234), reinterpret_cast<void*>(0x1234)},
      {"closed", closed, closed},
      {"wrong direction", read_, write_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Preset to 7 so the check shows that the call cleared the count.
    uint32_t count = 7;
    EXPECT_EQ(api_.write(c.forWrite, poll.data(), 4, &count, 500), 0u);
    EXPECT_EQ(count, 0u);
    uint8_t buffer[8] = {};
    count = 7;
    EXPECT_EQ(api_.read(c.forRead, buffer, sizeof buffer, &count, 10), 0u);
    EXPECT_EQ(api_.readInt(c.forRead, buffer, sizeof buffer, &count, 10), 0u);
    EXPECT_EQ(count, 0u);
  }
  // Closing the same handle a second time fails.
  EXPECT_EQ(api_.close(closed), 0u);
  EXPECT_EQ(api_.close(nullptr), 0u);
  EXPECT_EQ(api_.close(MPUSB_INVALID_HANDLE), 0u);
  // None of the rejected writes reached the board's log.
  EXPECT_TRUE(Board().WrittenPackets().empty());
}

// ---- Fixed replies ------------------------------------------------------------------------

TEST_F(EmulatedBoardTest, IdentityReplyCarriesChipIdAndVersion) {
  // The identity request is the single byte 0x00; its 64-byte reply carries the chip id in byte 4
  // and the version in byte 5.
  OpenPipes();
  Board().SetIdentity(0x4A, 0x03);
  ASSERT_TRUE(Write({0x00}));
  ReadResult r = Read(64, 100);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.bytes.size(), 64u);
  EXPECT_EQ(r.bytes[4], 0x4A);
  EXPECT_EQ(r.bytes[5], 0x03);
}

// A 6-byte read takes the first 6 bytes of the 64-byte identity reply; byte 6 keeps its 0xEE fill.
TEST_F(EmulatedBoardTest, AReadCopiesAtMostItsLength) {
  OpenPipes();
  ASSERT_TRUE(Write({0x00}));
  uint8_t buffer[16];
  std::memset(buffer, 0xEE, sizeof buffer);
  uint32_t received = 0;
  ASSERT_EQ(api_.readInt(read_, buffer, 6, &received, 100), 1u);
  EXPECT_EQ(received, 6u);
  EXPECT_EQ(buffer[4], kDefaultChipId);
  EXPECT_EQ(buffer[6], 0xEE);
}

// 0x52 writes register, value; 0x50 reads it back, with the value at reply byte 2.
TEST_F(EmulatedBoardTest, RegistersAreWrittenAndReadBackAndCanReadBusy) {
  OpenPipes();
  ASSERT_TRUE(Write({0x52, 0x31, 0x5A, 0x00}));
  EXPECT_EQ(Board().Register(0x31), 0x5A);
  // The next two reads of register 0x31 return 0x80 in place of its value; the third returns the
  // stored 0x5A.
  Board().MakeRegisterBusy(0x31, 0x80, 2);
  const uint8_t expected[] = {0x80, 0x80, 0x5A};
  for (uint8_t value : expected) {
    ASSERT_TRUE(Write({0x50, 0x31, 0x04, 0x00}));
    ReadResult r = Read(64);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.bytes.size(), 64u);
    EXPECT_EQ(r.bytes[2], value);
  }
}

// Block (0x54), data (0x57), table (0x55) and start/stop (0xB1/0xB2) packets are stored as the
// board's state and never answered.
TEST_F(EmulatedBoardTest, BlocksDataTableAndEngineCommandsAreKept) {
  OpenPipes();
  ASSERT_TRUE(Write({0x54, 0x2A, 0x02, 0x00, 0xEF, 0x00}));
  // The block keeps only the byte actually sent, not the 9 its length byte claims.
  ASSERT_TRUE(Write({0x54, 0x2B, 0x09, 0x00, 0x01}));  // count above what was written
  ASSERT_TRUE(Write({0x57, 0x2F, 0x03, 0x00, 0x11, 0x22, 0x33}));
  ASSERT_TRUE(Write({0x55, 0x02, 0x10, 0x77}));
  ASSERT_TRUE(Write({0xB1, 0x81, 0x02, 0x00}));
  EXPECT_EQ(Board().Block(0x2A), (Bytes{0xEF, 0x00}));
  EXPECT_EQ(Board().Block(0x2B), (Bytes{0x01}));
  EXPECT_TRUE(Board().Block(0x2C).empty());
  EXPECT_EQ(Board().Data(0x2F), (Bytes{0x11, 0x22, 0x33}));
  EXPECT_EQ(Board().TableByte(0x10), 0x77);
  EXPECT_TRUE(Board().EngineRunning());
  EXPECT_EQ(Board().EngineMode(), 0x81);
  EXPECT_EQ(Board().EngineFamily(), 0x02);
  ASSERT_TRUE(Write({0xB2, 0x81, 0x07, 0x00}));
  EXPECT_FALSE(Board().EngineRunning());
  // All six packets are counted, the stop included, and each one is kept as it was written.
  EXPECT_EQ(Board().WrittenCount(), 6u);
  EXPECT_EQ(Board().WrittenPackets()[1], (Bytes{0x54, 0x2B, 0x09, 0x00, 0x01}));
}

// ---- Exchange replies ---------------------------------------------------------------------

TEST_F(EmulatedBoardTest, FifoFramesAreKeptAndGetNoReply) {
  // With no peer, a FIFO frame is only stored: nothing on the bus answers it.
  Board().SetPeer(nullptr);
  OpenPipes();
  // FIFO area 0x3F, length 7: a 2-byte little-endian header (0x05, 0x10 gives 0x1005), then 5
  // frame bytes.
  ASSERT_TRUE(Write({0x57, 0x3F, 0x07, 0x00, 0x05, 0x10, 0xC1, 0x33, 0xF1, 0x81, 0x66}));
  ASSERT_EQ(Board().FifoFrames().size(), 1u);
  EXPECT_EQ(Board().FifoFrames()[0].header, 0x1005);
  EXPECT_EQ(Board().FifoFrames()[0].bytes, (Bytes{0xC1, 0x33, 0xF1, 0x81, 0x66}));
  EXPECT_FALSE(Read(268, 5).ok);  // nothing to read after a FIFO write
  EXPECT_EQ(Poll().bytes, Head(0x00, 0));
}

// A transmit with its 16-byte image is stored, and its reply has flag 0x80 (TxDone) and no
// records.
TEST_F(EmulatedBoardTest, TransmitPacketIsTakenWithTxDone) {
  OpenPipes();
  Bytes transmit = {0xA0, 0x80, 0x10, 0x00};
  for (uint8_t i = 0; i < 16; ++i) transmit.push_back(i);
  ASSERT_TRUE(Write(transmit));
  EXPECT_EQ(Read().bytes, Head(0x80, 0));
  ASSERT_EQ(Board().TransmittedImages().size(), 1u);
  EXPECT_EQ(Board().TransmittedImages()[0].image[15], 15);
  // Bit 7 without the frame image is not a transmit.
  ASSERT_TRUE(Write({0xA0, 0x80, 0x04, 0x00}));
  EXPECT_EQ(Read().bytes, Head(0x00, 0));
  EXPECT_EQ(Board().TransmittedImages().size(), 1u);
}

TEST_F(EmulatedBoardTest, SentJ1850FramesComeBackAsEvents) {
  OpenPipes();
  // A J1850 transmit (flag 0x82) whose 16-byte image is padded with zeros below.
  Bytes transmit = {0xA0, 0x82, 0x10, 0x00, 0x81, 0x06, 0x00, 0x20, 0x68, 0x6A, 0xF1, 0x01, 0x00, 0x17};
  transmit.resize(20, 0);
  ASSERT_TRUE(Write(transmit));
  ReadResult r = Read();
  ASSERT_EQ(r.bytes.size(), 20u);
  // One record comes back with flag 0x80; the record starts at reply byte 4.
  EXPECT_EQ(r.bytes[1], 0x80);
  EXPECT_EQ(r.bytes[2], 1);
  EXPECT_EQ(r.bytes[4], 0x01);       // "received" cleared
  EXPECT_EQ(r.bytes[7] >> 4, 2);     // kind 2
  // Record byte 4 is the frame's first byte, 0x68, as in the transmitted image; record byte 0 went
  // from 0x81 to 0x01.
  EXPECT_EQ(r.bytes[8], 0x68);
}

// Each queued item answers one poll, in queue order. An item of more than 16 records is split over
// polls: the twenty records go out as 16, then 4.
TEST_F(EmulatedBoardTest, QueuedItemsGoOutOnePerReplyInOrder) {
  OpenPipes();
  std::vector<EventRecord> twenty(20);
  for (size_t i = 0; i < twenty.size(); ++i) twenty[i][0] = static_cast<uint8_t>(i);
  Board().QueueByteFrame(0x0803, {0x01, 0x02, 0x03});
  Board().QueueEventRecords(twenty);
  Board().QueueRawReply({0x00, 0x00, 0x20});
  Board().QueueEventRecords({EventRecord{}});

  EXPECT_EQ(Poll().bytes, Concat(Head(0x10, 0x0803), {0x01, 0x02, 0x03}));
  ReadResult sixteen = Poll();
  ASSERT_EQ(sixteen.bytes.size(), 4u + 16 * 16);
  EXPECT_EQ(sixteen.bytes[2], 16);
  EXPECT_EQ(sixteen.bytes[4 + 15 * 16], 15);
  ReadResult four = Poll();
  ASSERT_EQ(four.bytes.size(), 4u + 4 * 16);
  EXPECT_EQ(four.bytes[2], 4);
  // The second reply starts at record 16, where the first stopped.
  EXPECT_EQ(four.bytes[4], 16);
  EXPECT_EQ(Poll().bytes, (Bytes{0x00, 0x00, 0x20}));  // exactly as queued
  // A single record: a 4-byte header plus 16 bytes.
  EXPECT_EQ(Poll().bytes.size(), 4u + 16);
  EXPECT_EQ(Poll().bytes, Head(0x00, 0));
  // Once the queue is empty, a poll gets an empty header and nothing is left queued.
  EXPECT_EQ(Board().QueuedBusItems(), 0u);
}

// A long run keeps a bounded log: the newest packets (at least a window of runs of them), the count
// of all written since the last clear, and the newest FIFO frames; tests that look at the log ask
// for the last packets or clear it first.
TEST_F(EmulatedBoardTest, LogKeepsTheNewestWindowAndCountsEveryPacket) {
  // With no peer, the FIFO frames draw no bus replies into the test.
  OpenPipes();
  Board().SetPeer(nullptr);
  Write({0x52, 0x01, 0x02, 0x03});
  // The first packet is cleared, so the count starts from the run alone.
  Board().ClearLog();
  // More than two windows, so both the packet log and the FIFO-frame log must have dropped
  // entries.
  const size_t total = 2 * kPacketLogWindow + 5;
  for (size_t i = 0; i < total; ++i) {
    const uint8_t lo = static_cast<uint8_t>(i), hi = static_cast<uint8_t>(i >> 8);
    // A FIFO frame carrying its number: the frame log is bounded alike.
    ASSERT_TRUE(Write({0x57, 0x3F, 0x04, 0x00, 0x02, 0x00, lo, hi}));
  }
  EXPECT_EQ(Board().WrittenCount(), total);
  const auto held = Board().WrittenPackets();
  // The packet log holds at least one window and at most two.
  EXPECT_GE(held.size(), kPacketLogWindow);
  EXPECT_LE(held.size(), 2 * kPacketLogWindow);
  // The packet number is the little-endian word in bytes 6–7, which the loop set from i.
  const auto number = [](const Bytes& packet) { return packet[6] | packet[7] << 8; };
  EXPECT_EQ(number(held.back()), static_cast<int>((total - 1) & 0xFFFF));
  // The oldest packet held is total − held, so the kept packets are the newest ones and in order.
  EXPECT_EQ(number(held.front()), static_cast<int>((total - held.size()) & 0xFFFF)) << "in order";
  const auto last = Board().LastPackets(3);
  ASSERT_EQ(last.size(), 3u);
  EXPECT_EQ(number(last[0]), static_cast<int>((total - 3) & 0xFFFF));
  // Asking for more packets than are held returns just what is held.
  EXPECT_EQ(Board().LastPackets(5 * kPacketLogWindow).size(), held.size());
  // The FIFO-frame log keeps exactly one window.
  EXPECT_EQ(Board().FifoFrames().size(), kPacketLogWindow);
  EXPECT_EQ(Board().FifoFrames().back().bytes, (Bytes{static_cast<uint8_t>(total - 1),
                                                      static_cast<uint8_t>((total - 1) >> 8)}));
  // Waiting still sees what is held, and counts from the last clear.
  EXPECT_TRUE(Board().WaitForWrite([&](const Bytes& p) { return p == held.back(); }, 0));
  // A timeout of 0 still succeeds when the count has already been reached.
  EXPECT_TRUE(Board().WaitForWriteCount(total, 0));
  EXPECT_FALSE(Board().WaitForWriteCount(total + 1, 0));
  // Equal packets in a row (a worker's idle polls) take one place, however many there are: the
  // packets around them stay held.
  const Bytes poll{0xA0, 0x00, 0x04, 0x00};
  const Bytes before = held.back();
  // 3 × window identical polls written straight through the API.
  for (size_t i = 0; i < 3 * kPacketLogWindow; ++i) {
    uint32_t sent = 0;
    ASSERT_NE(api_.write(write_, poll.data(), 4, &sent, 500), 0u);
  }
  ASSERT_TRUE(Write({0x52, 0x07, 0x08, 0x09}));
  const auto recent = Board().LastPackets(3 * kPacketLogWindow + 2);
  // Reading back expands the collapsed run to its full length, so the packet before it and the one
  // after it both stay reachable.
  ASSERT_EQ(recent.size(), 3 * kPacketLogWindow + 2);
  EXPECT_EQ(recent.front(), before);
  EXPECT_EQ(recent[1], poll);
  EXPECT_EQ(recent[3 * kPacketLogWindow], poll);
  EXPECT_EQ(recent.back(), (Bytes{0x52, 0x07, 0x08, 0x09}));
  // Every poll is counted even though the run takes a single place in the log.
  EXPECT_EQ(Board().WrittenCount(), total + 3 * kPacketLogWindow + 1);
  EXPECT_TRUE(Board().WaitForWrite([&](const Bytes& p) { return p == before; }, 0));

  // Clearing empties the count, the packet log and the FIFO log together.
  Board().ClearLog();
  EXPECT_EQ(Board().WrittenCount(), 0u);
  EXPECT_TRUE(Board().WrittenPackets().empty());
  EXPECT_TRUE(Board().LastPackets(2).empty());
  EXPECT_TRUE(Board().FifoFrames().empty());
  Write({0x52, 0x01, 0x02, 0x03});
  EXPECT_EQ(Board().LastPackets(2), (std::vector<Bytes>{{0x52, 0x01, 0x02, 0x03}}));
}

// TripProtection adds flag 0x08 to the next exchange reply only, next to the byte frame's 0x10.
// The reply after that is plain again.
TEST_F(EmulatedBoardTest, ProtectionFlagsTheNextExchangeReplyOnly) {
  OpenPipes();
  Board().TripProtection();
  Board().QueueByteFrame(0x0801, {0x55});
  ReadResult r = Poll();
  EXPECT_EQ(r.bytes[1], 0x08 | 0x10);
  EXPECT_EQ(Poll().bytes, Head(0x00, 0));
}

// ---- Faults -------------------------------------------------------------------------------

TEST_F(EmulatedBoardTest, ScriptedWriteFaultsFailTheNthWriteWithoutReachingTheBoard) {
  // Both fault kinds must behave the same way.
  OpenPipes();
  for (FaultKind kind : {FaultKind::kFailAtOnce, FaultKind::kTimeOut}) {
    Board().ClearLog();
    // Fails the second write from now.
    Board().FailWrite(2, kind);
    EXPECT_TRUE(Write({0x52, 0x01, 0x11, 0x00}));
    EXPECT_FALSE(Write({0x52, 0x01, 0x22, 0x00}));
    EXPECT_TRUE(Write({0x52, 0x02, 0x33, 0x00}));
    // The failed write never changed the register.
    EXPECT_EQ(Board().Register(0x01), 0x11);
    // Only the two successful writes are counted, after the ClearLog at the top of each pass.
    EXPECT_EQ(Board().WrittenCount(), 2u);
  }
}

TEST_F(EmulatedBoardTest, AFailedReadLosesItsReplyAndLaterRepliesStayInStep) {
  OpenPipes();
  for (FaultKind kind : {FaultKind::kFailAtOnce, FaultKind::kTimeOut}) {
    // The first read from now fails.
    Board().FailRead(1, kind);
    Board().QueueByteFrame(0x0801, {0x01});
    Board().QueueByteFrame(0x0801, {0x02});
    ASSERT_TRUE(Write({0xA0, 0x00, 0x04, 0x00}));
    // The failed read takes the first reply, so the {0x01} frame is lost.
    EXPECT_FALSE(Read().ok);
    // The next poll gets the second frame, not a reply left over from before.
    EXPECT_EQ(Poll().bytes, Concat(Head(0x10, 0x0801), {0x02}));
  }
  // A read with nothing to take times out.
  EXPECT_FALSE(Read(268, 5).ok);
}

TEST_F(EmulatedBoardTest, HeldReadWaitsUntilReleased) {
  OpenPipes();
  // While held, a read gets no reply until it is released or times out.
  Board().HoldReads(true);
  ASSERT_TRUE(Write({0xA0, 0x00, 0x04, 0x00}));
  EXPECT_FALSE(Read(268, 5).ok);  // held past its time-out: fails and loses the reply

  ASSERT_TRUE(Write({0xA0, 0x00, 0x04, 0x00}));
  std::atomic<bool> done{false};
  ReadResult result;
  // Reads on another thread with a long time-out, so the test can see it blocked.
  std::thread reader([&] {
    result = Read(268, 10000);
    done = true;
  });
  // Waits until the read is really blocked in the board before checking that it has not finished.
  ASSERT_TRUE(Board().WaitForWaitingRead(5000));
  EXPECT_FALSE(done.load());
  Board().HoldReads(false);
  reader.join();
  EXPECT_TRUE(result.ok);
  // The released read gets the reply to the second poll.
  EXPECT_EQ(result.bytes, Head(0x00, 0));
  EXPECT_EQ(Board().WaitingReads(), 0u);
}

// Unplug fails a read that is already blocked, and fails every later call until the pipes are
// opened again.
TEST_F(EmulatedBoardTest, UnplugFailsEveryCallAndWakesABlockedRead) {
  OpenPipes();
  std::atomic<bool> ok{true};
  // `ok` starts true, so a false value can only come from the read itself.
  std::thread reader([&] { ok = Read(268, 10000).ok; });
  ASSERT_TRUE(Board().WaitForWaitingRead(5000));
  Board().Unplug();
  reader.join();
  EXPECT_FALSE(ok.load());
  EXPECT_EQ(api_.getDeviceCount(kVidPid), 0u);
  EXPECT_FALSE(Write({0xA0, 0x00, 0x04, 0x00}));
  EXPECT_EQ(Open(MPUSB_DIRECTION_WRITE), MPUSB_INVALID_HANDLE);

  // Plugging back makes the board count again but does not revive the old handles; only new opens
  // work.
  Board().Plug();
  EXPECT_EQ(api_.getDeviceCount(kVidPid), 1u);
  EXPECT_FALSE(Write({0xA0, 0x00, 0x04, 0x00}));  // the old handles stay dead
  EXPECT_EQ(api_.close(write_), 0u);
  EXPECT_EQ(api_.close(read_), 0u);
  OpenPipes();
  EXPECT_EQ(Poll().bytes, Head(0x00, 0));
}

// Instance numbers count only plugged boards, in attach order.
TEST_F(EmulatedBoardTest, InstancesCountOnlyPluggedBoards) {
  const size_t second = AttachBoard();
  ASSERT_EQ(second, 1u);
  EXPECT_EQ(BoardCount(), 2u);
  EXPECT_EQ(api_.getDeviceCount(kVidPid), 2u);
  Board(second).SetIdentity(0x99, 0x02);
  Board(0).Unplug();
  EXPECT_EQ(api_.getDeviceCount(kVidPid), 1u);
  // Board 0 is unplugged, so instance 0 is now the second board, whose identity byte 0x99 proves
  // it.
  OpenPipes(0);  // instance 0 is now the second board
  ASSERT_TRUE(Write({0x00}));
  EXPECT_EQ(Read(64).bytes[4], 0x99);
  // Reset leaves one board with no handles and the default latency.
  ResetBoards();
  EXPECT_EQ(BoardCount(), 1u);
  EXPECT_EQ(OpenHandleCount(), 0u);
  EXPECT_EQ(LatencyMs(), kDefaultLatencyMs);
}

// Waiting from the test thread sees a packet written by another thread.
TEST_F(EmulatedBoardTest, WaitForWriteSeesAPacketFromAnotherThread) {
  OpenPipes();
  std::thread writer([&] {
    for (int i = 0; i < 50; ++i) Write({0xA0, 0x00, 0x04, 0x00});
    Write({0xB2, 0x00, 0x07, 0x00});
  });
  // 50 polls and then the stop packet 0xB2.
  EXPECT_TRUE(Board().WaitForWrite([](const Bytes& p) { return !p.empty() && p[0] == 0xB2; }, 5000));
  writer.join();
  // No 0xB1 packet was ever written, so the wait fails.
  EXPECT_FALSE(Board().WaitForWrite([](const Bytes& p) { return !p.empty() && p[0] == 0xB1; }, 1));
  // 50 polls plus the stop make 51 writes.
  EXPECT_TRUE(Board().WaitForWriteCount(51, 0));
}

// ---- The default K-line ECU ---------------------------------------------------------------

uint8_t Sum(const Bytes& bytes) { return static_cast<uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u)); }

// The ECU answers from its physical address 0x10 to the tester, with a format byte of physical
// addressing whatever the request used, and mode 01 with the PID's value.
TEST(KLineEcuPeer, AnswersWellFormedRequestsAsAnEcuDoes) {
  // The checksum is appended to both the request and the answer in the loop, so the cases list
  // them without it.
  struct Case {
    const char* name;
    Bytes request;  // without its checksum
    Bytes answer;   // without its checksum
  } cases[] = {
      {"functional start communication", {0xC1, 0x33, 0xF1, 0x81}, {0x83, 0xF1, 0x10, 0xC1, 0xEF, 0x8F}},
      {"physical", {0x82, 0x10, 0xF1, 0x21, 0x01}, {0x82, 0xF1, 0x10, 0x61, 0x01}},
      {"another tester's address", {0xC1, 0x33, 0xF5, 0x3E}, {0x81, 0xF5, 0x10, 0x7E}},
      {"no address", {0x02, 0x21, 0x01}, {0x02, 0x61, 0x01}},
      {"length byte", {0x80, 0x10, 0xF1, 0x02, 0x21, 0x01}, {0x80, 0xF1, 0x10, 0x02, 0x61, 0x01}},
      {"length byte, functional start", {0xC0, 0x33, 0xF1, 0x01, 0x81}, {0x80, 0xF1, 0x10, 0x03, 0xC1, 0xEF, 0x8F}},
      {"engine speed", {0xC2, 0x33, 0xF1, 0x01, 0x0C}, {0x84, 0xF1, 0x10, 0x41, 0x0C, 0x1A, 0xF8}},
      {"supported PIDs, physical", {0x82, 0x10, 0xF1, 0x01, 0x00}, {0x86, 0xF1, 0x10, 0x41, 0x00, 0xBE, 0x1F, 0xB8, 0x13}},
      {"ISO 9141-2 engine speed", {0x68, 0x6A, 0xF1, 0x01, 0x0C}, {0x48, 0x6B, 0x10, 0x41, 0x0C, 0x1A, 0xF8}},
      {"ISO 9141-2 tester present", {0x68, 0x6A, 0xF1, 0x3E}, {0x48, 0x6B, 0x10, 0x7E}},
      {"ISO 9141-2 unknown service", {0x68, 0x6A, 0xF1, 0x22}, {0x48, 0x6B, 0x10, 0x7F, 0x22, 0x11}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes request = c.request;
    // 8-bit sum: C1+33+F1+81 = 0x266, which truncates to 0x66, the checksum of the default frame
    // below.
    request.push_back(Sum(request));
    Bytes expected = c.answer;
    expected.push_back(Sum(expected));
    EXPECT_EQ(KLineEcuPeer::AnswerRequest(request), expected);
  }
  // The start-communication answer of the ISO 14230 console's default frame, checksum included.
  EXPECT_EQ(KLineEcuPeer::AnswerRequest({0xC1, 0x33, 0xF1, 0x81, 0x66}),
            (Bytes{0x83, 0xF1, 0x10, 0xC1, 0xEF, 0x8F, 0xC3}));
}

// Each of these frames must get an empty answer. The frames passed through `closed` get a correct
// checksum, so they are refused for their content, not for their checksum.
TEST(KLineEcuPeer, LeavesUnansweredWhatItCannotParseOrIsNotAskedFor) {
  // Appends the correct 8-bit sum.
  const auto closed = [](Bytes frame) {
    frame.push_back(Sum(frame));
    return frame;
  };
  const Bytes cases[] = {
      {},
      {0x00},
      {0xC1, 0x33, 0xF1, 0x81, 0x67},        // wrong checksum
      {0xC2, 0x33, 0xF1, 0x81, 0x67},        // length 2, one data byte
      {0xC0, 0x33, 0xF1, 0x00, 0xE4},        // length byte 0
      {0x80, 0x10, 0x90},                    // addresses but no length byte
      {0xC0, 0x33, 0xF1, 0xE4},              // no data
      closed({0x82, 0x11, 0xF1, 0x21, 0x01}),  // physical, to another ECU
      closed({0x81, 0x33, 0xF1, 0x81}),        // physical, to the functional address
      closed({0xC1, 0x10, 0xF1, 0x81}),        // functional, to the physical address
      closed({0xC2, 0x33, 0xF1, 0x01, 0x42}),  // a PID the ECU does not know
      closed({0xC1, 0x33, 0xF1, 0x01}),        // mode 01 without a PID
      closed({0x68, 0x6A, 0xF0, 0x01, 0x0C}),  // CARB format, not the ISO 9141-2 request header
  };
  for (const Bytes& frame : cases) {
    SCOPED_TRACE(::testing::PrintToString(frame));
    EXPECT_TRUE(KLineEcuPeer::AnswerRequest(frame).empty());
  }
}

// A factory given to ResetBoards gives each board its own peer, boards attached later included. A
// reset without one leaves every bus silent.
TEST_F(EmulatedBoardTest, ResetBoardsHandsEveryBoardAFreshPeerOfItsFactory) {
  EXPECT_EQ(Board().Peer(), nullptr) << "without a factory the bus is silent";
  int made = 0;
  ResetBoards([&made] {
    ++made;
    return std::make_shared<KLineEcuPeer>();
  });
  const std::shared_ptr<BusPeer> first = Board().Peer();
  ASSERT_NE(first, nullptr);
  const size_t second = AttachBoard();
  ASSERT_NE(Board(second).Peer(), nullptr);
  // The second board's peer is a separate object, not the first board's peer.
  EXPECT_NE(Board(second).Peer(), first);
  // One peer made for each board.
  EXPECT_EQ(made, 2);
  ResetBoards();
  EXPECT_EQ(Board().Peer(), nullptr);
  EXPECT_EQ(Board(AttachBoard()).Peer(), nullptr);
}

// The default peer answers the K-line initialisations written as FIFO frames, with one reply per
// poll.
TEST_F(EmulatedBoardTest, DefaultPeerAnswersInitialisationsOnTheBus) {
  ResetBoards(MakeDefaultPeer);
  OpenPipes();
  const Bytes request = {0xC1, 0x33, 0xF1, 0x81, 0x66};
  const Bytes answer = {0x83, 0xF1, 0x10, 0xC1, 0xEF, 0x8F, 0xC3};
  // 5-baud initialisation: the report, then the answer, whose checksum the chip's check passes
  // (header bit 11 clear).
  ASSERT_TRUE(Write(Concat({0x57, 0x3F, 0x07, 0x00, 0x05, 0x20}, request)));
  // The initialisation report comes first, with reply word 0x2007 and 7 bytes.
  EXPECT_EQ(Poll().bytes, Concat(Head(0x10, 0x2007), {0x00, 0x00, 0xEF, 0x00, 0x00, 0x08, 0x08}));
  // Then the answer, with word 0x0007 for its 7 bytes; its checksum is 0xC3, the 8-bit sum of the
  // six bytes before it.
  EXPECT_EQ(Poll().bytes, Concat(Head(0x10, 0x0007), answer));
  EXPECT_EQ(Poll().bytes, Head(0x00, 0));
  // 5-baud initialisation alone.
  ASSERT_TRUE(Write({0x57, 0x3F, 0x02, 0x00, 0x00, 0x20}));
  EXPECT_EQ(Poll().bytes, Concat(Head(0x10, 0x2007), KLineEcuPeer::SlowInitReply()));
  EXPECT_EQ(Poll().bytes, Head(0x00, 0));
  // Fast initialisation with StartCommunication.
  ASSERT_TRUE(Write(Concat({0x57, 0x3F, 0x07, 0x00, 0x05, 0x10}, request)));
  EXPECT_EQ(Poll().bytes, Concat(Head(0x10, 0x0007), answer));
  // A silent bus answers nothing.
  Board().SetPeer(nullptr);
  // The same 5-baud request with no peer draws no reply.
  ASSERT_TRUE(Write(Concat({0x57, 0x3F, 0x07, 0x00, 0x05, 0x20}, request)));
  EXPECT_EQ(Poll().bytes, Head(0x00, 0));
}

}  // namespace
}  // namespace vq::emu
