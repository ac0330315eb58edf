// The simulated ECU on the K-line: the matchers and frame builders over the examples of each
// format, the chip set-ups as exact packet lists, and whole runs against the emulated OBD tester
// on ISO 9141-2, ISO 14230 with 5-baud and with fast initialisation.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "simulator/ecu_setups.h"
#include "simulator/kline_responders.h"
#include "simulator/obd_simu.h"
#include "simulator/sim_file.h"
#include "simulator/sim_responses.h"
#include "tests/simulator/sim_test_items.h"
#include "tests/support/board_packets.h"
#include "usb/emulated/emulated_board.h"
#include "usb/emulated/obd_tester_peer.h"

namespace vq::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Adds the bytes modulo 256, the checksum every K-line frame in these tests ends with; for
// example, 68 6A F1 sums to 0x1C3 and keeps 0xC3.
uint8_t Sum(const Bytes& bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  return sum;
}
// Takes the frame by value, so the caller's vector is left as it was, and appends its checksum as
// the last byte.
Bytes WithSum(Bytes bytes) {
  bytes.push_back(Sum(bytes));
  return bytes;
}


// Gives count consecutive byte values starting at first, wrapping after 0xFF; for example,
// Range(1, 12) is 1..12, and Range(0, 256) covers every byte value once.
Bytes Range(uint8_t first, size_t count) {
  Bytes bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

// The frames the last match built, each with its checksum; and each slot's header word must
// count exactly its frame.
std::vector<Bytes> Built() {
  // Walks the g_EcuSimRspCount slots of the last match; each slot begins with a little-endian word
  // whose low 9 bits hold the frame length, and the two bytes of that word are the +2 in the
  // stored length.
  std::vector<Bytes> frames;
  for (int i = 0; i < g_EcuSimRspCount; ++i) {
    const uint8_t* slot = g_EcuSimRspFrames[i];
    const uint16_t header = ReadLe16(slot);
    EXPECT_EQ(g_EcuSimRspFrameLengths[i], (header & 0x1FF) + 2);
    EXPECT_EQ(header & 0xFE00, 0);
    frames.emplace_back(slot + 2, slot + 2 + (header & 0x1FF));
  }
  return frames;
}

// Helpers that hand a request to the matchers with its checksum appended, as it would arrive off
// the line.
class ResponderLogicTest : public MatcherTest {
 protected:
  // Puts the functional ISO 9141 request header 68 6A F1 in front of the service bytes before
  // adding the checksum; the lambda is invoked on the spot to build the frame.
  static bool Request9141(const Bytes& data) {
    Bytes frame = WithSum([&] { Bytes f{0x68, 0x6A, 0xF1}; f.insert(f.end(), data.begin(), data.end()); return f; }());
    return Match9141Request(frame.data(), static_cast<int>(frame.size()));
  }
  // The caller gives the whole ISO 14230 header, so format byte, target and source can each be
  // tested; only the checksum is added here.
  static bool Request14230(Bytes frame) {
    frame = WithSum(frame);
    return Match14230Request(frame.data(), static_cast<int>(frame.size()));
  }
};

// A true result means the frame was taken as a request, not that an answer was built: with no item
// for 01 0D, the negative response 7F 01 11 goes out under the answer header 48 6B 10, and a send
// is requested.
TEST_F(ResponderLogicTest, Iso9141HeaderAndNegativeResponse) {
  EXPECT_FALSE(Match9141Request(WithSum({0x68, 0x6A, 0xF0, 0x01, 0x0D}).data(), 6));  // other header
  EXPECT_FALSE(Match9141Request(WithSum({0x68, 0x6A, 0xF1, 0x01}).data(), 4));        // under 5 bytes
  ASSERT_TRUE(Request9141({0x01, 0x0D}));
  EXPECT_EQ(Built(), std::vector<Bytes>{WithSum({0x48, 0x6B, 0x10, 0x7F, 0x01, 0x11})});
  EXPECT_EQ(g_SendFrameRequest.load(), 1);

  // With negative responses off, the same request is still accepted, but nothing is built and no
  // send is requested.
  g_EcuSimNegativeRespond = 0;
  ASSERT_TRUE(Request9141({0x01, 0x0D}));
  EXPECT_TRUE(Built().empty());
  EXPECT_EQ(g_SendFrameRequest.load(), 0);
}

// Each of these items must be skipped: one disabled, one whose protocol bits 0x7E lack bit 0 (ISO
// 9141), and one whose three-byte request is longer than the two bytes asked; with negative
// responses off, no send follows.
TEST_F(ResponderLogicTest, RequestsNoItemAnswers) {
  g_EcuSimNegativeRespond = 0;
  EcuSimItem disabled = MakeItem({0x01, 0x0C}, {0x41, 0x0C}, {0x1A, 0xF8});
  disabled.enable = 0;
  EcuSimItem otherBus = MakeItem({0x01, 0x0D}, {0x41, 0x0D}, {0x32});
  otherBus.protocolBits = 0x7E;
  Add(disabled);
  Add(otherBus);
  Add(MakeItem({0x01, 0x0F, 0x00}, {0x41, 0x0F}, {0x46}));  // longer request
  for (const Bytes& request : {Bytes{0x01, 0x0C}, Bytes{0x01, 0x0D}, Bytes{0x01, 0x0F}}) {
    ASSERT_TRUE(Request9141(request));
    EXPECT_EQ(g_SendFrameRequest.load(), 0);
  }
  // The first matching item answers; a later one with the same request never does.
  Add(MakeItem({0x01, 0x0C}, {0x41, 0x0C}, {0x11}));
  Add(MakeItem({0x01, 0x0C}, {0x41, 0x0C}, {0x22}));
  ASSERT_TRUE(Request9141({0x01, 0x0C}));
  EXPECT_EQ(Built(), std::vector<Bytes>{WithSum({0x48, 0x6B, 0x10, 0x41, 0x0C, 0x11})});
}

// An item with message count 1, ACK 2 bytes, frame length 7 and a 12-byte message.
TEST_F(ResponderLogicTest, SplitFormatsRepeatTheAckInEveryFrame) {
  // Each frame holds the 3 header bytes, the ACK 49 02 and at most 7 − 2 = 5 message bytes, so 12
  // message bytes split into frames of 5, 5 and 2.
  Add(MakeItem({0x09, 0x02}, {0x49, 0x02}, Range(1, 12)));
  ASSERT_TRUE(Request9141({0x09, 0x02}));
  EXPECT_EQ(Built(), (std::vector<Bytes>{WithSum({0x48, 0x6B, 0x10, 0x49, 0x02, 1, 2, 3, 4, 5}),
                                         WithSum({0x48, 0x6B, 0x10, 0x49, 0x02, 6, 7, 8, 9, 10}),
                                         WithSum({0x48, 0x6B, 0x10, 0x49, 0x02, 11, 12})}));

  // On ISO 14230 the functional request C2 33 F1 gets answer headers of the form 0x80 | data
  // length, target F1 and source 10: 0x87 for 2 ACK + 5 bytes, and 0x84 for 2 + 2.
  g_EcuSimBusMask = 1u << kBusIso14230Fast;
  ASSERT_TRUE(Request14230({0xC2, 0x33, 0xF1, 0x09, 0x02}));
  EXPECT_EQ(Built(), (std::vector<Bytes>{WithSum({0x87, 0xF1, 0x10, 0x49, 0x02, 1, 2, 3, 4, 5}),
                                         WithSum({0x87, 0xF1, 0x10, 0x49, 0x02, 6, 7, 8, 9, 10}),
                                         WithSum({0x84, 0xF1, 0x10, 0x49, 0x02, 11, 12})}));
}

// Frame format 1 puts the data length in the format byte up to 63; beyond that it writes 0x80 and
// a separate length byte. Each item's data length d is the ACK plus the message: 2 + 62 = 64 needs
// the length byte, and 2 + 61 = 63 still fits.
TEST_F(ResponderLogicTest, OneFramePerMessageFormatsAndTheirLimits) {
  g_EcuSimBusMask = 1u << kBusIso14230Slow;
  Add(MakeItem({0x21, 0x01}, {0x61, 0x01}, Range(0, 62), {0xAA}));       // d = 64, then 3
  Add(MakeItem({0x21, 0x02}, {0x61, 0x02}, Range(0, 61)));                // d = 63
  Add(MakeItem({0x21, 0x03}, {0x61, 0x02, 0x03}, Range(0, 256)));         // d = 259: cut to 255
  g_EcuSimParams.iso14230FrameFormat = 1;
  ASSERT_TRUE(Request14230({0x82, 0x10, 0xF1, 0x21, 0x01}));  // physical
  std::vector<Bytes> frames = Built();
  ASSERT_EQ(frames.size(), 2u);
  // The first frame is 3 header bytes, the length byte, 64 data bytes and the checksum, hence 64 +
  // 5.
  EXPECT_EQ(Bytes(frames[0].begin(), frames[0].begin() + 4), (Bytes{0x80, 0xF1, 0x10, 64}));
  EXPECT_EQ(frames[0].size(), 64u + 5);
  EXPECT_EQ(frames[1], WithSum({0x83, 0xF1, 0x10, 0x61, 0x01, 0xAA}));
  ASSERT_TRUE(Request14230({0xC2, 0x33, 0xF1, 0x21, 0x02}));
  EXPECT_EQ(Built()[0][0], 0x80 | 63);
  // The data would be 3 ACK bytes + 256 message bytes = 259, so the length byte tops out at 255,
  // and the frame is 255 + 5 bytes.
  ASSERT_TRUE(Request14230({0xC2, 0x33, 0xF1, 0x21, 0x03}));
  EXPECT_EQ(Built()[0][3], 255);
  EXPECT_EQ(Built()[0].size(), 255u + 5);

  // With format 2 even the 3-byte second message gets format byte 0x80 and a length byte 03.
  g_EcuSimParams.iso14230FrameFormat = 2;  // the length byte always
  ASSERT_TRUE(Request14230({0xC2, 0x33, 0xF1, 0x21, 0x01}));
  EXPECT_EQ(Built()[1], WithSum({0x80, 0xF1, 0x10, 0x03, 0x61, 0x01, 0xAA}));
  ASSERT_TRUE(Request14230({0xC2, 0x33, 0xF1, 0x31, 0x01}));  // unknown: negative with length byte
  EXPECT_EQ(Built(), std::vector<Bytes>{WithSum({0x80, 0xF1, 0x10, 0x03, 0x7F, 0x31, 0x11})});

  // Switching the bus to ISO 9141 and widening the third item (21 03) to protocol bits 0x7F lets
  // it answer there; 3 header + 3 ACK + 256 message + checksum would be 263 bytes, and the single
  // frame stops at 262.
  g_EcuSimBusMask = 1u << kBusIso9141;
  g_EcuSimParams.iso9141FrameLimited = 0;  // ISO 9141 one frame per message, at most 262 bytes
  g_EcuSimItems[2].protocolBits = 0x7F;
  ASSERT_TRUE(Request9141({0x21, 0x03}));
  ASSERT_EQ(Built().size(), 1u);
  EXPECT_EQ(Built()[0].size(), 262u);
}

// Functional requests (0xC2) must go to 0x33, physical ones (0x82) to 0x10, and they must come
// from tester F1; a format byte with 0x40 set is refused.
TEST_F(ResponderLogicTest, Iso14230AddressChecksAndLengthByte) {
  g_EcuSimBusMask = 1u << kBusIso14230Slow;
  g_EcuSimNegativeRespond = 1;
  EXPECT_FALSE(Request14230({0xC2, 0x10, 0xF1, 0x01, 0x0C}));  // functional to the physical address
  EXPECT_FALSE(Request14230({0x82, 0x33, 0xF1, 0x01, 0x0C}));  // physical to the functional address
  EXPECT_FALSE(Request14230({0xC2, 0x33, 0xF2, 0x01, 0x0C}));  // another tester
  EXPECT_FALSE(Request14230({0x42, 0x33, 0xF1, 0x01, 0x0C}));  // CARB mode
  // Format byte 0x80 carries no length, so the length byte 02 follows the addresses and the
  // service bytes 01 0C start at the fifth byte; the negative answer still uses the short 0x83
  // header.
  ASSERT_TRUE(Request14230({0x80, 0x10, 0xF1, 0x02, 0x01, 0x0C}));  // length byte: data from the fifth
  EXPECT_EQ(Built(), std::vector<Bytes>{WithSum({0x83, 0xF1, 0x10, 0x7F, 0x01, 0x11})});
}

// With a 1-byte ACK and frame length 2, each frame carries a single message byte, so 200 bytes
// would need 200 frames. The builder stops at 64, so frame 63 ends with message byte 63, and the
// second message (0x55) is never sent.
TEST_F(ResponderLogicTest, AtMost64FramesAndNoLoopWithoutRoom) {
  Add(MakeItem({0x09, 0x04}, {0x49}, Range(0, 200), {0x55}, 2));  // 1 message byte a frame
  ASSERT_TRUE(Request9141({0x09, 0x04}));
  const std::vector<Bytes> frames = Built();
  ASSERT_EQ(frames.size(), 64u);
  EXPECT_EQ(frames[63], WithSum({0x48, 0x6B, 0x10, 0x49, 63}));  // Message 2 dropped

  // Frame length 2 with the 2-byte ACK 49 06 leaves no room for message bytes; the match must
  // return without building frames instead of looping forever.
  Add(MakeItem({0x09, 0x06}, {0x49, 0x06}, {0x01}, {}, 2));  // frame length = ACK length
  Add(MakeItem({0x09, 0x08}, {0x49, 0x08, 0x01, 0x02}, {0x01}));  // message with 4 ACK bytes
  // An item with an empty message is answered with its 5-byte ACK alone in one frame.
  Add(MakeItem({0x09, 0x0A}, {0x49, 0x0A, 0x00, 0x00, 0x00}, {}));  // ACK alone may be long
  ASSERT_TRUE(Request9141({0x09, 0x06}));
  EXPECT_TRUE(Built().empty());
  EXPECT_EQ(g_SendFrameRequest.load(), 1);  // chosen: the thread finds nothing and waits again
  ASSERT_TRUE(Request9141({0x09, 0x08}));
  EXPECT_TRUE(Built().empty());
  ASSERT_TRUE(Request9141({0x09, 0x0A}));
  EXPECT_EQ(Built(), std::vector<Bytes>{WithSum({0x48, 0x6B, 0x10, 0x49, 0x0A, 0, 0, 0})});
}

// The K-line threads' handling of received frames, through their hooks: the link states, the
// checksum status bit and a request that arrives while an answer is still going out.
class NoStatus : public EcuSimRunContext {
 public:
  // Keeps only the latest status text the hooks set, for the tests to compare; the K-line mode
  // byte is fixed at 0xC1.
  void SetStatus(const std::string& text) override { last = text; }
  uint8_t KLineModeByte() const override { return 0xC1; }
  std::string last;
};

class FrameHandlingTest : public MatcherTest {
 protected:
  // Builds the record a K-line thread would receive: direction 1 (received) on the UART bus, with
  // an info word that packs the frame length and init kind; bit 0x0800 marks a checksum error. It
  // then hands the record to the hooks' byte-frame handler through a new ExchangeLoop and returns
  // what the handler decided.
  RecordAction Receive(const WorkerHooks& hooks, Bytes frame, uint8_t initKind = 0, bool checksumError = false) {
    MessageRecord record{};
    record.direction = 1;
    record.busType = kBusUart;
    record.info = static_cast<uint16_t>(KLineFrameHeader::Make(static_cast<uint16_t>(frame.size()), initKind).word |
                                        (checksumError ? 0x0800 : 0));
    std::copy(frame.begin(), frame.end(), record.data);
    ReplyPacket reply;
    reply.kind = ReplyPacket::Kind::kByteFrame;
    reply.frameBytes = frame.size();
    ExchangeLoop loop(hooks);
    return hooks.onByteFrame(loop, record, reply);
  }
  NoStatus status_;
};

// The init state goes from 0 to 2 once the ECU-side initialisation is seen, and from 2 to 1 only
// after StartCommunication (81) is answered; engine-speed requests in state 0 or 2 get no answer.
TEST_F(FrameHandlingTest, FastInitWaitsForStartCommunication) {
  g_EcuSimBusMask = 1u << kBusIso14230Fast;
  g_EcuSimFastInit = 1;
  Add(MakeItem({0x81}, {0xC1, 0xEF, 0x8F}, {}));
  Add(MakeItem({0x01, 0x0C}, {0x41, 0x0C}, {0x1A, 0xF8}));
  const WorkerHooks hooks = EcuSim14230Hooks(status_);
  g_EcuSimInitState = 0;
  const Bytes rpm = WithSum({0xC2, 0x33, 0xF1, 0x01, 0x0C});

  // A frame with a checksum error is still kept for the monitor (kAppend) but does not advance the
  // initialisation.
  EXPECT_EQ(Receive(hooks, {0x00}, kInitEcuSeen, true), RecordAction::kAppend);  // checksum error
  EXPECT_EQ(g_EcuSimInitState.load(), 0);
  Receive(hooks, rpm);  // no initialisation yet
  EXPECT_EQ(g_SendFrameRequest.load(), 0);
  Receive(hooks, {0x19}, kInitEcuSeen);
  EXPECT_EQ(g_EcuSimInitState.load(), 2);
  EXPECT_EQ(status_.last, "Waiting 0x81 Connect Instuction...");
  Receive(hooks, rpm);  // before StartCommunication: ignored
  EXPECT_EQ(g_SendFrameRequest.load(), 0);
  EXPECT_EQ(g_EcuSimInitState.load(), 2);
  // Format byte C1 means functional addressing with one data byte, the 81 StartCommunication; the
  // default item answers C1 EF 8F.
  Receive(hooks, WithSum({0xC1, 0x33, 0xF1, 0x81}));
  EXPECT_EQ(g_EcuSimInitState.load(), 1);
  EXPECT_EQ(g_SendFrameRequest.load(), 1);
  EXPECT_EQ(status_.last, "Sending Repond...");
  EXPECT_EQ(Built(), std::vector<Bytes>{WithSum({0x83, 0xF1, 0x10, 0xC1, 0xEF, 0x8F})});

  // While g_SendFrameRequest is still 1, a new request is logged but the response slots keep the
  // earlier answer.
  Receive(hooks, rpm);  // the answer is still going out: logged, not answered
  EXPECT_EQ(Built(), std::vector<Bytes>{WithSum({0x83, 0xF1, 0x10, 0xC1, 0xEF, 0x8F})});
  // Clearing the flag here lets the next request be matched, as if the earlier answer had gone
  // out.
  g_SendFrameRequest = 0;
  Receive(hooks, rpm, 0, true);  // checksum error: never answered
  EXPECT_EQ(g_SendFrameRequest.load(), 0);
  Receive(hooks, rpm);
  // Once in state 1, the engine-speed request gets its answer; 0x84 counts the 4 data bytes 41 0C
  // 1A F8.
  EXPECT_EQ(Built(), std::vector<Bytes>{WithSum({0x84, 0xF1, 0x10, 0x41, 0x0C, 0x1A, 0xF8})});
}

TEST_F(FrameHandlingTest, Iso9141AnswersAfterTheInitialisation) {
  const WorkerHooks hooks = EcuSim9141Hooks(status_);
  g_EcuSimInitState = 0;
  // The 55 08 08 seen during initialisation moves ISO 9141 straight to state 1, waiting for
  // requests, with no StartCommunication step.
  Receive(hooks, {0x55, 0x08, 0x08}, kInitEcuSeen);
  EXPECT_EQ(g_EcuSimInitState.load(), 1);
  EXPECT_EQ(status_.last, "Waiting request...");
  Receive(hooks, WithSum({0x68, 0x6A, 0xF1, 0x01, 0x0D}));
  EXPECT_EQ(status_.last, "Sending Reponds...");
  EXPECT_EQ(Built(), std::vector<Bytes>{WithSum({0x48, 0x6B, 0x10, 0x7F, 0x01, 0x11})});
}

// ---- Set-ups ----------------------------------------------------------------------------------

constexpr auto R = RegisterWritePacket;
constexpr auto T = BlockWritePacket;

// The register writes and blocks 0x2A and 0x2B every K-line set-up shares, followed by block 0x2E,
// which holds the per-bus byte 0, the init address, 0x9C and the low time, then the key bytes and
// the tail.
std::vector<Bytes> KLineSetupPackets(uint8_t block2E0, uint8_t address, uint8_t lowTime, Bytes keyAndTail) {
  std::vector<Bytes> packets = {
      R(0x17, 0x00), R(0x3B, 0xFF), R(0x05, 0x00), R(0x01, 0x95), R(0x42, 0), R(0x44, 30), R(0x45, 10),
      R(0x39, 0),    R(0x3C, 0),    R(0x2D, 0x00), R(0x2E, 0x08), R(0x2F, 0x00), R(0x30, 0xFF),
      R(0x32, 0),    R(0x33, 0),    R(0x34, 0),    R(0x36, 0),    R(0x37, 0),    R(0x35, 0),
      T(0x2A, {0xEF, 0x00}),
      T(0x2B, {0xFB, 0x32, 0x05, 0x64, 0x05, 0x64, 0x00, 0x32, 0x1E, 0x00})};
  Bytes block = {block2E0, address, 0x9C, lowTime};
  block.insert(block.end(), keyAndTail.begin(), keyAndTail.end());
  packets.push_back(T(0x2E, block));
  return packets;
}

using ResponderBoardTest = SimBoardTest;

TEST_F(ResponderBoardTest, KLineSetupsWriteTheirImages) {
  FakeConsoleTimers timers;
  ObdSimuLogic logic(timers);
  logic.OnCbnSelchangeBus(kBusIso9141);
  ASSERT_TRUE(logic.DownloadRegisters());
  // ISO 9141 writes init address 0x33, low time 0x19 (25) and key bytes 08 08, and starts in mode
  // 0xC3.
  EXPECT_EQ(Written(), KLineSetupPackets(0x00, 0x33, 0x19, {0x08, 0x08, 0x96, 0x0A, 0x01, 0x1E, 0x32, 0x00}));
  EXPECT_EQ(logic.StartCommand().mode, 0xC3);

  // Bus 1 after bus 0: its own address, low time and key bytes; block 0x2B as bus 0 left it.
  emu::Board().ClearLog();
  logic.OnCbnSelchangeBus(kBusIso14230Slow);
  ASSERT_TRUE(logic.DownloadRegisters());
  EXPECT_EQ(Written(), KLineSetupPackets(0x00, 0x33, 25, {0xEF, 0x8F, 0x96, 0x0A, 0x01, 0x1E, 0x32, 0x00}));
  EXPECT_EQ(logic.StartCommand().mode, 0xC1);
  EXPECT_EQ(g_EcuSimFastInit.load(), 0);

  // Bus 2: byte 0 = 1, and the key bytes the 5-baud loader left.
  emu::Board().ClearLog();
  // 259 is 0x0103, which the block 0x2A write carries low byte first as 03 01; that is the only
  // packet that differs from the slow-init list apart from byte 0.
  g_EcuSimParams.klineBrg = 259;
  logic.OnCbnSelchangeBus(kBusIso14230Fast);
  ASSERT_TRUE(logic.DownloadRegisters());
  std::vector<Bytes> expected =
      KLineSetupPackets(0x01, 0x33, 25, {0xEF, 0x8F, 0x96, 0x0A, 0x01, 0x1E, 0x32, 0x00});
  expected[19] = T(0x2A, {0x03, 0x01});
  EXPECT_EQ(Written(), expected);
  EXPECT_EQ(g_EcuSimFastInit.load(), 1);

  // The first failed write ends the set-up.
  emu::Board().ClearLog();
  // The fifth write fails, so only the four writes before it are logged, and DownloadRegisters
  // reports failure with nothing written after it.
  emu::Board().FailWrite(5, emu::FaultKind::kFailAtOnce);
  EXPECT_FALSE(logic.DownloadRegisters());
  EXPECT_EQ(Written().size(), 4u);
}

// One K-line run: the bus chosen in the console, the link the tester must see, the status text
// expected after initialisation, and the answer header.
struct KLineRunCase {
  int bus;
  emu::ObdTesterPeer::Link link;
  const char* afterInit;
  Bytes header;  // of every positive answer frame, with its length bits for 2 data bytes + ACK
};

class KLineRunTest : public ResponderBoardTest, public ::testing::WithParamInterface<KLineRunCase> {};


// Goes through the whole start order by hand: reset the protocol engine, download the registers,
// send the start packet, run OnRunStarting, then start the worker. Each step must succeed before
// the next.
TEST_P(KLineRunTest, TheTesterGetsItsAnswersThenTheLinkTimesOut) {
  const KLineRunCase& c = GetParam();
  auto tester = std::make_shared<emu::ObdTesterPeer>();
  emu::Board().SetPeer(tester);
  StatusRecorder status;
  FakeConsoleTimers timers;
  ObdSimuLogic logic(timers);
  logic.SetUiPoster(&status);
  logic.OnCbnSelchangeBus(c.bus);
  // A 300 ms tester-present time keeps the time-out that ends the run short.
  g_EcuSimParams.testerPresentMs = 300;

  ASSERT_EQ(ResetProtocolEngine(), 1);
  ASSERT_TRUE(logic.DownloadRegisters());
  const StartCommandBytes start = logic.StartCommand();
  ASSERT_EQ(SendStartCommand(start.mode, start.family, start.extra), 1);
  logic.OnRunStarting();
  ASSERT_TRUE(StartWorker(logic.Worker()));

  ASSERT_TRUE(WaitUntil([&] { return tester->Done(); }));
  EXPECT_EQ(tester->LinkKind(), c.link);
  const auto exchanges = tester->Exchanges();
  const bool fast = c.link == emu::ObdTesterPeer::Link::kIso14230Fast;
  ASSERT_EQ(exchanges.size(), fast ? 5u : 4u);
  size_t at = 0;
  // Only fast init has the extra StartCommunication exchange, so the later exchanges begin one
  // index on; the 5-baud links instead check the key bytes the tester received.
  if (fast) {  // StartCommunication answered by the default item
    EXPECT_EQ(exchanges[0].frames, std::vector<Bytes>{WithSum({0x83, 0xF1, 0x10, 0xC1, 0xEF, 0x8F})});
    at = 1;
  } else {
    EXPECT_EQ(tester->KeyBytes(), (c.bus == kBusIso9141 ? Bytes{0x08, 0x08} : Bytes{0xEF, 0x8F}));
  }
  auto answer = [&](const Bytes& data) {
    Bytes frame = c.header;
    // ISO 14230 headers (bit 0x80 set) carry the data length, so it is recomputed for each answer;
    // the ISO 9141 header 48 6B 10 is used as given.
    if (frame[0] & 0x80) frame[0] = static_cast<uint8_t>(0x80 | data.size());
    frame.insert(frame.end(), data.begin(), data.end());
    return WithSum(frame);
  };
  EXPECT_EQ(exchanges[at].frames, std::vector<Bytes>{answer({0x41, 0x0C, 0x1A, 0xF8})});
  EXPECT_EQ(exchanges[at + 1].frames, std::vector<Bytes>{answer({0x41, 0x0D, 0x32})});
  EXPECT_EQ(exchanges[at + 2].frames,
            (std::vector<Bytes>{answer({0x49, 0x02, 0x01, 0x00, 0x00, 0x00, '1'}),
                                answer({0x49, 0x02, 0x02, 'V', 'X', '2', '6'}),
                                answer({0x49, 0x02, 0x03, '4', '0', 'E', 'M'}),
                                answer({0x49, 0x02, 0x04, 'U', '0', '0', '0'}),
                                answer({0x49, 0x02, 0x05, '0', '0', '0', '1'})}));
  EXPECT_EQ(exchanges[at + 3].frames, std::vector<Bytes>{answer({0x7F, 0x22, 0x11})});
  for (const auto& exchange : exchanges) EXPECT_TRUE(exchange.framesGood);

  // Quiet for the tester-present time: back to waiting, the chip re-armed with the mode byte.
  ASSERT_TRUE(status.WaitFor(ecu_sim_status::kTimeout));
  // After the time-out, the worker must write register 0x2C with the start mode byte within 2000
  // ms, which puts the chip back to waiting for initialisation.
  EXPECT_TRUE(emu::Board().WaitForWrite(
      [&](const std::vector<uint8_t>& p) { return p == R(0x2C, start.mode); }, 2000));
  EXPECT_EQ(g_EcuSimInitState.load(), 0);
  StopWorker();
  logic.SetUiPoster(nullptr);
  const std::vector<std::string> texts = status.Texts();
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts.front(), ecu_sim_status::kWaitingInit);
  EXPECT_EQ(texts[1], c.afterInit);
  EXPECT_EQ(texts.back(), ecu_sim_status::kStop);
  // The stop packet's byte 1 is whatever the packet buffer last held, so only bytes 0 and 2 are
  // compared.
  const Bytes stop = Written().back();  // byte 1 as the last register read left it
  ASSERT_EQ(stop.size(), 4u);
  EXPECT_EQ(stop[0], 0xB2);
  EXPECT_EQ(stop[2], 0x07);

  // Every answer frame is in the monitor as sent, every request as received.
  int sent = 0;
  const TraceRingState state = LoadTraceState();
  for (int32_t row = 0; row < state.count; ++row) sent += g_TraceRecords[TraceRowToIndex(row)].direction == 0;
  // Answer frames sent are 1 + 1 + 5 + 1 = 8 for the four requests, plus the StartCommunication
  // answer on fast init, which makes 9.
  EXPECT_EQ(sent, fast ? 9 : 8);
}

// The program's emulated board: a start packet in ECU mode puts a tester on the bus that starts
// over after every time-out, so the monitor keeps showing requests and answers.
TEST_F(ResponderBoardTest, TheDefaultBusHasATesterThatStartsOverAfterATimeout) {
  StatusRecorder status;
  FakeConsoleTimers timers;
  ObdSimuLogic logic(timers);
  logic.SetUiPoster(&status);
  logic.OnCbnSelchangeBus(kBusIso14230Slow);
  // A 100 ms tester-present time makes time-outs come quickly, so two rounds finish within the
  // wait.
  g_EcuSimParams.testerPresentMs = 100;
  ASSERT_TRUE(logic.DownloadRegisters());
  const StartCommandBytes start = logic.StartCommand();
  ASSERT_EQ(SendStartCommand(start.mode, start.family, start.extra), 1);
  logic.OnRunStarting();
  ASSERT_TRUE(StartWorker(logic.Worker()));
  auto timeoutsAndInits = [&] {
    int timeouts = 0;
    int inits = 0;
    for (const auto& text : status.Texts()) {
      timeouts += text == ecu_sim_status::kTimeout;
      inits += text == ecu_sim_status::kWaitingRequest;
    }
    return std::make_pair(timeouts, inits);
  };
  // The wait ends on the second time-out; each round must also have reached the
  // waiting-for-request status.
  ASSERT_TRUE(WaitUntil([&] { return timeoutsAndInits().first >= 2; }));
  StopWorker();
  logic.SetUiPoster(nullptr);
  EXPECT_GE(timeoutsAndInits().second, 2);
  int received = 0;
  const TraceRingState state = LoadTraceState();
  for (int32_t row = 0; row < state.count; ++row) {
    const MessageRecord& r = g_TraceRecords[TraceRowToIndex(row)];
    // Counts received functional requests C2 33 F1 with service bytes 01 0C at data[3] and
    // data[4].
    received += r.direction == 1 && r.data[0] == 0xC2 && r.data[3] == 0x01 && r.data[4] == 0x0C;
  }
  EXPECT_GE(received, 2);  // mode 01 PID 0C asked in each round
}

// An item edited through the list while the responder answers from the table.
TEST_F(ResponderBoardTest, EditingAnItemDuringARunKeepsTheAnswersWhole) {
  // The tester asks for engine speed 30 times, so edits have many answers to overlap with.
  auto tester = std::make_shared<emu::ObdTesterPeer>(std::vector<std::vector<uint8_t>>(30, {0x01, 0x0C}));
  tester->SetQuietPolls(3);
  emu::Board().SetPeer(tester);
  FakeConsoleTimers timers;
  ObdSimuLogic logic(timers);
  logic.OnCbnSelchangeBus(kBusIso9141);
  ASSERT_TRUE(logic.DownloadRegisters());
  const StartCommandBytes start = logic.StartCommand();
  ASSERT_EQ(SendStartCommand(start.mode, start.family, start.extra), 1);
  logic.OnRunStarting();
  ASSERT_TRUE(StartWorker(logic.Worker()));
  // Keeps the last item whose request is 01 0C; that is the one edited below.
  int index = -1;
  for (int i = 0; i < g_EcuSimItemCount.load(); ++i) {
    if (g_EcuSimItems[i].request[0] == 0x01 && g_EcuSimItems[i].request[1] == 0x0C) index = i;
  }
  ASSERT_GE(index, 0);
  EcuSimItem a = g_EcuSimItems[index];
  EcuSimItem b = a;
  b.message1[0] = 0x2B;
  b.message1[1] = 0x00;
  // Flips the item between its two versions for as long as the tester runs, capped at 100000 edits
  // so the loop always ends.
  for (int round = 0; !tester->Done() && round < 100000; ++round) {
    ASSERT_TRUE(logic.EditItem(index, round % 2 ? a : b, true));
  }
  ASSERT_TRUE(WaitUntil([&] { return tester->Done(); }));
  StopWorker();
  for (const auto& exchange : tester->Exchanges()) {
    ASSERT_EQ(exchange.frames.size(), 1u);
    EXPECT_TRUE(exchange.framesGood);
    const Bytes& frame = exchange.frames[0];
    // Bytes 5 and 6 follow the 3 header bytes and the ACK 41 0C, so they are the first two message
    // bytes; a torn copy would pair one version's byte with the other's.
    const bool first = frame[5] == 0x1A && frame[6] == 0xF8;
    const bool second = frame[5] == 0x2B && frame[6] == 0x00;
    EXPECT_TRUE(first || second);  // one item or the other, never a mix
  }
}

// Each case is named by its bus number; the three buses differ in the link, the status text after
// initialisation and the answer header.
INSTANTIATE_TEST_SUITE_P(
    Buses, KLineRunTest,
    ::testing::Values(
        KLineRunCase{kBusIso9141, emu::ObdTesterPeer::Link::kIso9141, "Waiting request...", {0x48, 0x6B, 0x10}},
        KLineRunCase{kBusIso14230Slow, emu::ObdTesterPeer::Link::kIso14230Slow, "Waiting Request...",
                     {0x80, 0xF1, 0x10}},
        KLineRunCase{kBusIso14230Fast, emu::ObdTesterPeer::Link::kIso14230Fast,
                     "Waiting 0x81 Connect Instuction...", {0x80, 0xF1, 0x10}}),
    [](const auto& info) { return std::to_string(info.param.bus); });

}  // namespace
}  // namespace vq::test
