// The nodes of the UART engine's user-frame, SCI and raw UART modes, driven through the board's
// pipes as the host drives them: register download, start packet, frames, polls.
#include "usb/emulated/uart_peers.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "tests/usb/emulated/board_pipes_fixture.h"
#include "usb/emulated/default_peers.h"
#include "usb/emulated/kline_peer.h"
#include "usb/emulated/mode_peers.h"

namespace vq::emu {
namespace {

using Bytes = std::vector<uint8_t>;

// One received byte frame as a poll's reply carries it.
struct Frame {
  // Taken from bytes 2 and 3 of the poll reply, low byte first. Equality compares the whole value,
  // so flag bits count too, such as bit 11 for a checksum error and bit 13 on the key-byte frame
  // (0x2007).
  uint16_t header = 0;
  Bytes bytes;
  bool operator==(const Frame& o) const { return header == o.header && bytes == o.bytes; }
};

// Lets gtest print mismatched frames. std::hex stays set on the stream, so the bytes come out in
// hex as well.
std::ostream& operator<<(std::ostream& os, const Frame& f) {
  os << "header " << std::hex << f.header << ":";
  for (uint8_t b : f.bytes) os << " " << static_cast<int>(b);
  return os;
}

// Sums as unsigned and keeps the low 8 bits: {0x80, 0x90} gives 0x110, so 0x10. An empty list
// gives 0.
uint8_t Sum(const Bytes& bytes) { return static_cast<uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u)); }

// The UART nodes as the default bus chooses them.
class UartPeersTest : public BoardPipesTest {
 protected:
  void SetUp() override {
    BoardPipesTest::SetUp();
    // Replaces the base fixture's peer with the default one, which chooses a node at each start.
    // The node-choosing test casts it to ModePeers.
    Board().SetPeer(MakeDefaultPeer());
  }
  // The second byte is the mode and the third is the family, which is always 2 here.
  void Start(uint8_t mode) { Write({0xB1, mode, 0x02, 0x00}); }
  // A frame into the UART engine's FIFO.
  void SendFrame(const Bytes& frame, uint8_t initKind = 0) {
    // The length counts the two header bytes plus the frame. The header holds the frame size in
    // its low bits and initKind from bit 12, so an empty frame with initKind 2 gives length 2 and
    // header 0x2000.
    const uint16_t length = static_cast<uint16_t>(frame.size() + 2);
    const uint16_t header = static_cast<uint16_t>(frame.size() | (initKind << 12));
    // The length goes first and the header second, each low byte first, followed by the frame
    // bytes.
    Bytes packet{0x57, 0x3F, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                 static_cast<uint8_t>(header), static_cast<uint8_t>(header >> 8)};
    packet.insert(packet.end(), frame.begin(), frame.end());
    Write(packet);
  }
  // Polls until a poll brings no frame; returns the frames the polls brought.
  std::vector<Frame> Drain() {
    std::vector<Frame> frames;
    // A cap of 50 polls stops the loop if a peer never stops answering.
    for (int i = 0; i < 50; ++i) {
      Write({0xA0, 0x00, 0x04, 0x00});
      uint8_t reply[268] = {};
      uint32_t received = 0;
      // Every poll is expected to give exactly one reply on the read pipe within 100 ms.
      EXPECT_EQ(api_.read(read_, reply, sizeof reply, &received, 100), 1u);
      // Bit 0x10 of the second reply byte marks a reply that carries a frame, and the first reply
      // without it ends the drain.
      if (!(reply[1] & 0x10)) break;
      Frame f;
      f.header = static_cast<uint16_t>(reply[2] | (reply[3] << 8));
      // The payload runs from byte 4 up to the received length, so its size comes from the read,
      // not from the header.
      f.bytes.assign(reply + 4, reply + received);
      frames.push_back(f);
    }
    return frames;
  }
};

// ---- Choosing the node --------------------------------------------------------------------

TEST_F(UartPeersTest, EachStartModeMeetsItsNodeAndUserFrameModeLooksAtTheDownload) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint8_t, uint8_t>> registers;  // written before the start
    uint8_t mode;
    bool (*is)(const std::shared_ptr<BusPeer>&);
  };
  // Each predicate names the node class that should be active. The checks use dynamic_cast, so a
  // derived class would also match.
  auto kw1281 = [](const std::shared_ptr<BusPeer>& p) { return dynamic_cast<Kw1281EcuPeer*>(p.get()) != nullptr; };
  auto j1708 = [](const std::shared_ptr<BusPeer>& p) { return dynamic_cast<J1708NodePeer*>(p.get()) != nullptr; };
  auto iso9141 = [](const std::shared_ptr<BusPeer>& p) { return dynamic_cast<Iso9141EcuPeer*>(p.get()) != nullptr; };
  auto sci = [](const std::shared_ptr<BusPeer>& p) { return dynamic_cast<SciPeer*>(p.get()) != nullptr; };
  auto loop = [](const std::shared_ptr<BusPeer>& p) { return dynamic_cast<UartLoopbackPeer*>(p.get()) != nullptr; };
  auto kline = [](const std::shared_ptr<BusPeer>& p) { return dynamic_cast<KLineEcuPeer*>(p.get()) != nullptr; };
  const std::vector<Case> cases = {
      {"KW1281 download", {{0x3C, 0x00}, {0x2E, 0xE1}, {0x2F, 0x80}}, 0x83, kw1281},
      {"J1708 download", {{0x3C, 0x87}, {0x2E, 0x08}, {0x2F, 0x08}}, 0x83, j1708},
      {"user-mode download", {{0x3C, 0x00}, {0x2E, 0x08}, {0x2F, 0x00}}, 0x83, iso9141},
      {"one per-byte check is no KW1281", {{0x3C, 0x00}, {0x2E, 0x88}}, 0x83, iso9141},
      {"SCI half duplex", {}, 0x84, sci},
      {"SCI duplex", {}, 0x85, sci},
      {"UART test", {}, 0x80, loop},
      {"ISO 14230 keeps the K-line ECU", {}, 0x81, kline},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The registers are written just before the start. As the mode-peer rules look only at writes
    // since the previous start, each case is judged by its own list alone.
    for (auto [reg, value] : c.registers) SetRegister(reg, value);
    Start(c.mode);
    auto modes = std::dynamic_pointer_cast<ModePeers>(Board().Peer());
    ASSERT_TRUE(modes);
    std::shared_ptr<BusPeer> active = modes->Active();
    // In user-frame mode the active peer wraps the node it chose, so the wrapper is unwrapped
    // before the check.
    if (auto user = std::dynamic_pointer_cast<UserFramePeer>(active)) active = user->Chosen();
    EXPECT_TRUE(c.is(active));
    // The stop ends the run, so the next case's start chooses again.
    Write({0xB2, 0x00, 0x07, 0x00});
  }
}

// ---- KW1281 ---------------------------------------------------------------------------------

class Kw1281PeerTest : public UartPeersTest {
 protected:
  // The same two register values as the KW1281 case above, so the user-frame start 0x83 reaches a
  // Kw1281EcuPeer.
  void SetUp() override {
    UartPeersTest::SetUp();
    SetRegister(0x2E, 0xE1);
    SetRegister(0x2F, 0x80);
    Write({0x54, 0x2A, 0x02, 0x00, 0x81, 0x00});  // BRG 129
    Start(0x83);
  }
  // LEN counts every byte but itself. For example, Block(2, {0x09}) is {0x03, 0x02, 0x09, 0x03},
  // and its header is its size, 4, with no flags.
  static Frame Block(uint8_t counter, Bytes titleAndData) {
    Bytes block{static_cast<uint8_t>(titleAndData.size() + 2), counter};
    block.insert(block.end(), titleAndData.begin(), titleAndData.end());
    block.push_back(0x03);
    return Frame{static_cast<uint16_t>(block.size()), block};
  }
  static Frame IdBlock(size_t index, uint8_t counter) {
    return Block(counter, Kw1281EcuPeer::IdentificationData()[index]);
  }
};

// A frame with init kind 2 starts the link. The peer reports seven key bytes flagged by header bit
// 13, and then sends identification block 0 with counter 1. Each ACK from the tester carries
// counter n and is answered with counter n+1, so the ACK with counter 2 brings block 1 with
// counter 3.
TEST_F(Kw1281PeerTest, InitialisationReportsKeyBytesThenIdentificationBlocksFollowEachAck) {
  SendFrame({}, 2);
  EXPECT_EQ(Drain(), (std::vector<Frame>{{0x2007, {0x00, 0x00, 0x81, 0x00, 0x00, 0x01, 0x8A}}, IdBlock(0, 1)}));
  SendFrame(Block(2, {0x09}).bytes);
  EXPECT_EQ(Drain(), std::vector<Frame>{IdBlock(1, 3)});
  SendFrame(Block(4, {0x09}).bytes);
  EXPECT_EQ(Drain(), std::vector<Frame>{IdBlock(2, 5)});
  // Identification done: an ACK (the keep-alive) is answered by an ACK, the counter going on.
  SendFrame(Block(6, {0x09}).bytes);
  EXPECT_EQ(Drain(), std::vector<Frame>{Block(7, {0x09})});
  SendFrame(Block(8, {0x09}).bytes);
  EXPECT_EQ(Drain(), std::vector<Frame>{Block(9, {0x09})});
}

// The counters jump to 0x10 right after the initialisation, and each answer still takes the
// tester's counter plus one, wrapping from 0xFF to 0x00. The three malformed blocks get no answer.
// After title 0x06 the link is down, so even an ACK goes unanswered.
TEST_F(Kw1281PeerTest, AnswersEachBlockTitleAndContinuesFromTheTestersCounter) {
  SendFrame({}, 2);
  Drain();
  struct Case {
    Frame sent;
    std::vector<Frame> answer;
  } cases[] = {
      {Block(0x10, {0x07}), {Block(0x11, {0xFC, 0xFF, 0xFF, 0x88})}},
      {Block(0x12, {0x05}), {Block(0x13, {0x09})}},
      {Block(0x14, {0x29, 0x01}), {Block(0x15, {0xE7, 0x01, 0xC8, 0x1E})}},
      {Block(0xFF, {0x42}), {Block(0x00, {0x0A})}},           // unknown title: NAK; the counter wraps
      {Block(0x20, {0x00}), {IdBlock(0, 0x21)}},              // read identification again
      {Frame{4, {0x04, 0x22, 0x09, 0x03}}, {}},               // LEN disagrees with the block
      {Frame{4, {0x03, 0x22, 0x09, 0x00}}, {}},               // no ETX
      {Frame{3, {0x02, 0x22, 0x03}}, {}},                     // no title
      {Block(0x22, {0x06}), {}},                              // end of communication
      {Block(0x24, {0x09}), {}},                              // the link is down now
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.sent));
    SendFrame(c.sent.bytes);
    EXPECT_EQ(Drain(), c.answer);
  }
}

// Without the init-kind 2 frame no link exists, so even an ACK gets nothing.
TEST_F(Kw1281PeerTest, BlocksBeforeTheInitialisationGetNoAnswer) {
  SendFrame(Block(1, {0x09}).bytes);
  EXPECT_TRUE(Drain().empty());
}

// ---- J1708 ----------------------------------------------------------------------------------

class J1708PeerTest : public UartPeersTest {
 protected:
  // The J1708 node is set directly in place of the default peer. It reads time through the lambda,
  // so the test steps the clock by changing now_.
  void SetUp() override {
    UartPeersTest::SetUp();
    peer_ = std::make_shared<J1708NodePeer>([this] { return now_; });
    Board().SetPeer(peer_);
    SetRegister(0x2E, 0x08);
    SetRegister(0x2F, 0x08);
  }
  // Appends 0x100 minus the byte sum so the whole message sums to 0 mod 256. For {0x10, 0x00, 84}
  // the sum is 0x64, so 0x9C is appended. A sum of 0 appends 0x00, since 0x100 is cut to 8 bits.
  static Bytes WithChecksum(Bytes bytes) {
    bytes.push_back(static_cast<uint8_t>(0x100 - Sum(bytes)));
    return bytes;
  }
  uint32_t now_ = 5000;
  std::shared_ptr<J1708NodePeer> peer_;
};

// Tracing the clock: the poll at 5000 brings a message and 5999 brings none. At 6000 a second one
// arrives. At 8500, 2500 later, exactly one arrives and a second drain is empty.
TEST_F(J1708PeerTest, SendsItsMessageOncePerSecondOnThePolls) {
  const Bytes message = J1708NodePeer::PeriodicMessage();
  EXPECT_EQ(message[0], 0x80);
  EXPECT_EQ(Sum(message), 0) << "the J1708 checksum makes the whole message sum to 0";
  // The chip's check (ENCS, two's complement) passes it: header bit 11 clear.
  const Frame expected{static_cast<uint16_t>(message.size()), message};

  EXPECT_EQ(Drain(), std::vector<Frame>{expected});  // the first poll brings one at once
  now_ += 999;
  EXPECT_TRUE(Drain().empty());
  now_ += 1;
  EXPECT_EQ(Drain(), std::vector<Frame>{expected});
  now_ += 2500;  // a late poll brings one message, not the missed ones
  EXPECT_EQ(Drain(), std::vector<Frame>{expected});
  EXPECT_TRUE(Drain().empty());
}

TEST_F(J1708PeerTest, AnswersRequestsForKnownParametersWithAGoodChecksum) {
  Drain();  // the first periodic message
  struct Case {
    const char* name;
    Bytes sent;
    Bytes answer;  // empty: none
  } cases[] = {
      {"road speed", WithChecksum({0x10, 0x00, 84}), {0x80, 84, 0x64}},
      {"engine speed", WithChecksum({0xAC, 0x00, 190}), {0x80, 190, 0x20, 0x1C}},
      {"coolant", WithChecksum({0x10, 0x00, 110}), {0x80, 110, 0xC3}},
      {"unknown PID", WithChecksum({0x10, 0x00, 0x01}), {}},
      {"no request", WithChecksum({0x10, 0x0A, 0x0B}), {}},
      {"plain sum is no J1708 checksum", {0x10, 0x00, 84, static_cast<uint8_t>(0x10 + 84)}, {}},
      {"no checksum", {0x10, 0x00, 84}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SendFrame(c.sent);
    std::vector<Frame> expected;
    if (!c.answer.empty()) {
      // Expected answers get the same two's-complement byte as the requests, and their header is
      // the plain message size.
      const Bytes message = WithChecksum(c.answer);
      expected.push_back(Frame{static_cast<uint16_t>(message.size()), message});
    }
    EXPECT_EQ(Drain(), expected);
  }
}

// Header bit 11 is set only when the chip's own check of the node's message fails: the check on
// with the plain byte sum where the node closes with the J1708 two's complement.
TEST_F(J1708PeerTest, TheChecksumErrorBitFollowsTheChipsOwnCheck) {
  struct Case {
    uint8_t ufrmv, uflencon;
    bool checksumError;
  } cases[] = {{0x08, 0x08, false}, {0x08, 0x00, true}, {0x00, 0x08, false}, {0x00, 0x00, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.ufrmv) << " " << int(c.uflencon));
    SetRegister(0x2E, c.ufrmv);
    SetRegister(0x2F, c.uflencon);
    // Moving the clock on by 1000 each case makes exactly one periodic message arrive, sent under
    // the registers just written.
    now_ += 1000;
    const std::vector<Frame> frames = Drain();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ((frames[0].header & 0x0800) != 0, c.checksumError);
  }
}

// ---- ISO 9141 in user-frame mode ----------------------------------------------------------

// Every answer is closed with the checksum the chip checks for, so its header's bit 11 is clear.
TEST_F(UartPeersTest, Iso9141EcuAnswersWithTheChecksumTheChipWasSetTo) {
  // The ISO 9141 node is set directly, so no start packet or node choice is involved.
  Board().SetPeer(std::make_shared<Iso9141EcuPeer>());
  const Bytes request{0x68, 0x6A, 0xF1, 0x01, 0x00};
  const Bytes answer{0x48, 0x6B, 0x10, 0x41, 0x00, 0xBE, 0x1F, 0xB8, 0x13};
  // 0xC4 is the request's byte sum (0x68+0x6A+0xF1+0x01+0x00 = 0x1C4), and 0x3C = 0x100 - 0xC4 is
  // its two's complement. A request closed with the other kind of checksum is dropped, and without
  // one (both registers 0) the answer carries none either.
  struct Case {
    const char* name;
    uint8_t ufrmv, uflencon;
    Bytes sent;
    std::vector<Frame> expected;
  } cases[] = {
      {"byte sum", 0x08, 0x00, {0x68, 0x6A, 0xF1, 0x01, 0x00, 0xC4}, {{0x000A, {0x48, 0x6B, 0x10, 0x41, 0x00, 0xBE, 0x1F, 0xB8, 0x13, Sum(answer)}}}},
      {"two's complement", 0x08, 0x08, {0x68, 0x6A, 0xF1, 0x01, 0x00, 0x3C},
       {{0x000A, {0x48, 0x6B, 0x10, 0x41, 0x00, 0xBE, 0x1F, 0xB8, 0x13, static_cast<uint8_t>(0x100 - Sum(answer))}}}},
      {"no checksum byte", 0x00, 0x00, request, {{0x0009, answer}}},
      {"wrong checksum", 0x08, 0x00, {0x68, 0x6A, 0xF1, 0x01, 0x00, 0xC5}, {}},
      {"sum sent where two's complement is set", 0x08, 0x08, {0x68, 0x6A, 0xF1, 0x01, 0x00, 0xC4}, {}},
      {"engine speed", 0x00, 0x00, {0x68, 0x6A, 0xF1, 0x01, 0x0C}, {{0x0007, {0x48, 0x6B, 0x10, 0x41, 0x0C, 0x1A, 0xF8}}}},
      {"tester present", 0x00, 0x00, {0x68, 0x6A, 0xF1, 0x3E}, {{0x0004, {0x48, 0x6B, 0x10, 0x7E}}}},
      {"unknown service", 0x00, 0x00, {0x68, 0x6A, 0xF1, 0x22}, {{0x0006, {0x48, 0x6B, 0x10, 0x7F, 0x22, 0x11}}}},
      {"unsupported PID", 0x00, 0x00, {0x68, 0x6A, 0xF1, 0x01, 0x42}, {}},
      {"another header", 0x00, 0x00, {0xC1, 0x33, 0xF1, 0x81}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The checksum registers are written anew before each frame, so no case depends on the one
    // before it.
    SetRegister(0x2E, c.ufrmv);
    SetRegister(0x2F, c.uflencon);
    SendFrame(c.sent);
    EXPECT_EQ(Drain(), c.expected);
  }
}

// With init kind 2 the node first reports key bytes in a 0x2007 frame and then answers the request
// in the same frame. Its answer is the second frame, with 0x41 at index 3.
TEST_F(UartPeersTest, Iso9141EcuReportsA5BaudInitialisationWithKeyBytes0808) {
  Board().SetPeer(std::make_shared<Iso9141EcuPeer>());
  SetRegister(0x2E, 0x08);
  SendFrame({0x68, 0x6A, 0xF1, 0x01, 0x00, 0xC4}, 2);
  const std::vector<Frame> frames = Drain();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], (Frame{0x2007, {0x00, 0x00, 0xEF, 0x00, 0x00, 0x08, 0x08}}));
  EXPECT_EQ(frames[1].bytes[3], 0x41);
  // Fast initialisation: the answer alone.
  SendFrame({0x68, 0x6A, 0xF1, 0x01, 0x00, 0xC4}, 1);
  EXPECT_EQ(Drain().size(), 1u);
}

// ---- SCI and the UART loopback ------------------------------------------------------------

TEST_F(UartPeersTest, SciPeerEchoesWithAChangedFirstByte) {
  // Both first-byte changes match adding 0x40 modulo 256: 0x11 becomes 0x51 and 0xC0 becomes 0x00.
  // An empty frame is not answered.
  Start(0x84);
  SendFrame({0x11, 0x22, 0x33, 0x44, 0x55});
  EXPECT_EQ(Drain(), (std::vector<Frame>{{0x0005, {0x51, 0x22, 0x33, 0x44, 0x55}}}));
  SendFrame({0xC0});
  EXPECT_EQ(Drain(), (std::vector<Frame>{{0x0001, {0x00}}}));
  SendFrame({});
  EXPECT_TRUE(Drain().empty());
}

// The raw packet is 0x60, 0x00, a little-endian length, and then the bytes. Nothing is read back
// within 20 ms, and the bytes come back only as a frame on the next poll. A zero-length raw packet
// leaves nothing to drain.
TEST_F(UartPeersTest, RawBytesAreNotAnsweredAtOnceAndComeBackOnTheNextPoll) {
  Start(0x80);
  Write({0x60, 0x00, 0x03, 0x00, 0x01, 0x02, 0x03});
  uint8_t reply[268];
  uint32_t received = 0;
  EXPECT_EQ(api_.read(read_, reply, sizeof reply, &received, 20), 0u) << "the raw packet has no reply of its own";
  EXPECT_EQ(Drain(), (std::vector<Frame>{{0x0003, {0x01, 0x02, 0x03}}}));
  Write({0x60, 0x00, 0x00, 0x00});
  EXPECT_TRUE(Drain().empty());
}

}  // namespace
}  // namespace vq::emu
