// The emulated chip's CAN engine with the OBD ECU on its bus, packet by packet as the host sends
// them: acceptance filters, single-frame answers, multi-frame answers with the chip's automatic
// flow control, long transfers segmented after the ECU's flow control, and scripted faults.
#include "usb/emulated/can_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/usb/emulated/board_pipes_fixture.h"
#include "usb/emulated/can_ecu_peer.h"
#include "usb/emulated/default_peers.h"

namespace vq::emu {
namespace {

using Bytes = std::vector<uint8_t>;

// Packs `w` little-endian, low byte first, so Word(0x0000FFE8) gives E8 FF 00 00.
Bytes Word(uint32_t w) {
  return {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w >> 16),
          static_cast<uint8_t>(w >> 24)};
}

// A block write: 0x54, the block number, the data length in byte 2 (lengths above 255 do not fit
// here), a zero byte, then the data. The board test shows the board keeping the data under that
// block number.
Bytes Block(uint8_t block, const Bytes& data) {
  Bytes p{0x54, block, static_cast<uint8_t>(data.size()), 0x00};
  p.insert(p.end(), data.begin(), data.end());
  return p;
}

// The frame's 16-byte event-record image as bytes, the form in which frames go into blocks and
// transmit packets.
Bytes Image(const CanFrame& f) {
  const EventRecord r = f.ToImage();
  return Bytes(r.begin(), r.end());
}

// Each test gets a CAN engine with one OBD ECU node on its bus, installed as the board's peer, so
// packets written to the pipes drive the engine directly.
class CanEngineTest : public BoardPipesTest {
 protected:
  void SetUp() override {
    BoardPipesTest::SetUp();
    engine_ = std::make_shared<CanEngine>();
    ecu_ = std::make_shared<ObdEcuNode>();
    // The node must join the engine before the engine becomes the peer, so it is on the bus from
    // the first packet.
    engine_->AddNode(ecu_);
    Board().SetPeer(engine_);
  }

  // The OBD 11-bit settings of the ISO 15765 console, at `brp` (1: 500 kbit/s).
  void Download(uint8_t brp = 1, uint8_t nBs = 200) {
    // Bit-rate register: the top bits stay 0xC0 and `brp` fills the low bits; brp 1 matches the
    // ECU, and brp 3 (250 kbit/s) gives only bus errors in a later test.
    SetRegister(0x1A, static_cast<uint8_t>(0xC0 | brp));
    SetRegister(0x1B, 0xFC);
    SetRegister(0x1C, 0x05);
    SetRegister(0x1D, 0x07);
    SetRegister(0x1F, 0xD0);
    SetRegister(0x20, 0xFF);
    SetRegister(0x29, 0xE0);
    // N_BS, the wait for the ECU's flow control; a later test passes 1 for 5 ms so the time-out
    // comes quickly.
    SetRegister(0x60, nBs);
    // Filter and mask words; tests that must see every frame overwrite blocks 0x09 and 0x0C with
    // zero afterwards.
    Write(Block(0x09, Word(0x0000FFE8)));
    Write(Block(0x0A, Word(0x0000FF08)));
    Write(Block(0x0B, Word(0x0000FFE8)));
    Write(Block(0x0C, Word(0x0000FD00)));
    Write(Block(0x0D, Word(0x0000FD20)));
    Write(Block(0x0E, Word(0x0000FD00)));
    Write(Block(0x27, {0x60, 0x00, 0x61, 0x00}));
    Write(Block(0x28, {0x71, 0x00, 0x61, 0x00}));
    // Flow-control frame templates that the chip sends on its own after a First Frame; the VIN
    // test sees the one to 0x7E0 reported back as a received frame.
    Write(Block(0x24, Image(CanFrame::Standard(0x7E0, {0x30, 0, 0, 0, 0, 0, 0, 0}))));
    Write(Block(0x25, Image(CanFrame::Standard(0x7E1, {0x30, 0, 0, 0, 0, 0, 0, 0}))));
  }
  // Start packet: 0xB1, the mode (0 normal, 2 and 3 are the modes that keep the chip off the bus),
  // then the family byte 0x01.
  void Start(uint8_t mode = 0) { Write({0xB1, mode, 0x01, 0x00}); }

  // One exchange (a transmit when `frame` is given); the records of its reply.
  std::vector<EventRecord> Exchange(const CanFrame* frame = nullptr) {
    // A bare poll whose length word is 4: the packet's header only.
    Bytes p{0xA0, 0x00, 0x04, 0x00};
    if (frame) {
      // Bit 7 of byte 1 marks a transmit, and the length word becomes 0x10, the 16-byte image
      // appended after the header.
      p = {0xA0, 0x80, 0x10, 0x00};
      const Bytes image = Image(*frame);
      p.insert(p.end(), image.begin(), image.end());
    }
    Write(p);
    // 268 bytes is the largest reply: a 4-byte header plus 16 records of 16 bytes.
    Bytes reply(268);
    uint32_t got = 0;
    EXPECT_EQ(api_.read(read_, reply.data(), 268, &got, 1500), 1u);
    std::vector<EventRecord> records;
    // The record count is the little-endian word in reply bytes 2–3. A reply shorter than its
    // header counts as no records.
    const size_t count = got >= 4 ? static_cast<size_t>(reply[2] | reply[3] << 8) : 0;
    // The loop stops at whichever comes first, the stated count or the bytes actually received, so
    // a short reply never reads past `got`.
    for (size_t i = 0; i < count && 4 + 16 * (i + 1) <= got; ++i) {
      EventRecord r{};
      std::copy(reply.begin() + 4 + 16 * i, reply.begin() + 4 + 16 * (i + 1), r.begin());
      records.push_back(r);
    }
    return records;
  }
  // The received frames of `exchanges` exchanges (error reports as frames with id 0xFFFFFFFF).
  std::vector<CanFrame> Received(int exchanges, const CanFrame* first = nullptr) {
    std::vector<CanFrame> frames;
    for (int i = 0; i < exchanges; ++i) {
      for (const EventRecord& r : Exchange(i == 0 ? first : nullptr)) {
        // The record kind is the high nibble of byte 3. Kind 3 is an error report, whose two
        // interrupt-flag bytes (bytes 6 and 7) go into data[0] and data[1] of a frame with id
        // 0xFFFFFFFF.
        if ((r[3] >> 4) == 3) {
          CanFrame error;
          error.id = 0xFFFFFFFF;
          error.data[0] = r[6];
          error.data[1] = r[7];
          frames.push_back(error);
        } else {
          // Every other kind is decoded as a CAN frame image.
          frames.push_back(CanFrame::FromImage(r.data()));
        }
      }
    }
    return frames;
  }

  std::shared_ptr<CanEngine> engine_;
  std::shared_ptr<ObdEcuNode> ecu_;
};

// Builds the VIN from the 0x7E8 answer frames. A First Frame (PCI nibble 1) restarts it with its
// bytes 5–7, and each Consecutive Frame (nibble 2) appends bytes 1–7. 3 + 7 + 7 = 17 characters,
// and any padding after that is cut off.
std::string Vin(const std::vector<CanFrame>& frames) {
  std::string vin;
  for (const CanFrame& f : frames) {
    if (f.id != 0x7E8) continue;
    if ((f.data[0] >> 4) == 1) vin.assign(f.data.begin() + 5, f.data.begin() + 8);
    if ((f.data[0] >> 4) == 2) vin.append(f.data.begin() + 1, f.data.begin() + 8);
  }
  return vin.substr(0, 17);
}

TEST_F(CanEngineTest, Mode01AnswersAsSingleFramesOnBothAddressings) {
  const struct {
    CanFrame request;
    uint32_t answerId;
    Bytes answer;
  } cases[] = {
      {CanFrame::Standard(0x7DF, {0x02, 0x01, 0x00}), 0x7E8, {0x06, 0x41, 0x00, 0x18, 0x1A, 0x80, 0x00, 0x55}},
      {CanFrame::Standard(0x7E0, {0x02, 0x01, 0x0C}), 0x7E8, {0x04, 0x41, 0x0C, 0x0C, 0x80, 0x55, 0x55, 0x55}},
      {CanFrame::Extended(0x18DB33F1, {0x02, 0x01, 0x0D}), 0x18DAF110, {0x03, 0x41, 0x0D, 0x00, 0x55, 0x55, 0x55, 0x55}},
      {CanFrame::Extended(0x18DA10F1, {0x02, 0x01, 0x05}), 0x18DAF110, {0x03, 0x41, 0x05, 0x7B, 0x55, 0x55, 0x55, 0x55}},
      {CanFrame::Standard(0x7E0, {0x02, 0x22, 0xF1}), 0x7E8, {0x03, 0x7F, 0x22, 0x11, 0x55, 0x55, 0x55, 0x55}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answerId);
    Download();
    // Receive all: F0 with a zero mask.
    Write(Block(0x09, Word(0)));
    Write(Block(0x0C, Word(0)));
    SetRegister(0x1D, 0x01);
    SetRegister(0x1F, 0xFC);
    Start();
    // Two exchanges: the first carries the request, and the answer comes back by the second.
    const std::vector<CanFrame> frames = Received(2, &c.request);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].id, c.answerId);
    // Ids above 0x7FF only fit 29 bits, so they must come back flagged as extended.
    EXPECT_EQ(frames[0].extended, c.answerId > 0x7FF);
    EXPECT_EQ(Bytes(frames[0].data.begin(), frames[0].data.end()), c.answer);
  }
  // Functional requests it cannot answer stay unanswered.
  const CanFrame unknown = CanFrame::Standard(0x7DF, {0x02, 0x22, 0xF1});
  // The set-up of the last case is still in place here, so only the absence of an answer is
  // tested.
  EXPECT_TRUE(Received(2, &unknown).empty());
}

TEST_F(CanEngineTest, FiltersDecideWhatTheHostSees) {
  Download();
  Start();
  const CanFrame extendedRequest = CanFrame::Extended(0x18DB33F1, {0x02, 0x01, 0x00});
  // With the download's own filters, a 29-bit request draws no frame that the host can see.
  EXPECT_TRUE(Received(2, &extendedRequest).empty()) << "29-bit answers do not pass the 11-bit set";
  const CanFrame request = CanFrame::Standard(0x7DF, {0x02, 0x01, 0x00});
  const std::vector<CanFrame> frames = Received(2, &request);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].id, 0x7E8u);
}

TEST_F(CanEngineTest, VinComesAsFirstFrameFlowControlAndConsecutiveFrames) {
  Download();
  Start();
  const CanFrame request = CanFrame::Standard(0x7DF, {0x02, 0x09, 0x02});
  // Four exchanges give room for the First Frame, the chip's flow control and both Consecutive
  // Frames.
  const std::vector<CanFrame> frames = Received(4, &request);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].id, 0x7E8u);
  EXPECT_EQ(frames[0].data[0], 0x10);
  // Length 20 = 6 bytes in the First Frame + 7 + 7, so exactly two Consecutive Frames follow.
  EXPECT_EQ(frames[0].data[1], 20);
  EXPECT_EQ(frames[1].id, 0x7E0u) << "the chip's own flow control (CTXB6), reported";
  EXPECT_EQ(frames[1].data[0], 0x30);
  EXPECT_EQ(frames[2].data[0], 0x21);
  EXPECT_EQ(frames[3].data[0], 0x22);
  EXPECT_EQ(Vin(frames), ObdEcuNode::kDefaultVin);
}

TEST_F(CanEngineTest, ADroppedConsecutiveFrameIsMissingFromTheAnswer) {
  ecu_->DropConsecutiveFrame(1);
  Download();
  Start();
  const CanFrame request = CanFrame::Standard(0x7E0, {0x02, 0x09, 0x02});
  // Three frames, the last one with sequence 2, so it is sequence 1 that is missing, not the tail
  // of the answer.
  const std::vector<CanFrame> frames = Received(4, &request);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[2].data[0], 0x22);
}

TEST_F(CanEngineTest, LateAnswerAndErrorFrame) {
  ecu_->SetAnswerDelay(3);
  Download();
  Start();
  const CanFrame request = CanFrame::Standard(0x7DF, {0x02, 0x01, 0x0C});
  // The delayed answer does not appear in the first three exchanges.
  EXPECT_TRUE(Received(3, &request).empty());
  // It comes in the next two exchanges, with no new request.
  std::vector<CanFrame> frames = Received(2);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].data[1], 0x41);

  ecu_->SendErrorFrame();
  frames = Received(2);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].id, 0xFFFFFFFFu);
  EXPECT_EQ(frames[0].data[0], 0x20) << "CINTF0: bus error";
}

TEST_F(CanEngineTest, AnotherBitRateGivesOnlyBusErrors) {
  Download(3);  // 250 kbit/s against the ECU's 500
  Start();
  const CanFrame request = CanFrame::Standard(0x7DF, {0x02, 0x01, 0x00});
  const std::vector<CanFrame> frames = Received(3, &request);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].id, 0xFFFFFFFFu);
  // The ECU logged nothing, so the request never reached it at the wrong rate.
  EXPECT_TRUE(ecu_->Requests().empty());
}

TEST_F(CanEngineTest, LongTransferIsSegmentedAfterTheFlowControl) {
  // Block size 8 and a zero separation time in the ECU's flow control.
  ecu_->SetFlowControl(8, 0);
  Download();
  Start();
  Bytes buffer(256);
  // Buffer byte i is i + 6, so the bytes after the First Frame's six (1–6) continue the count from
  // 6.
  for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(i + 6);
  // A data write to 0x3E with the little-endian length 0x0100, which is 256 bytes.
  Bytes w{0x57, 0x3E, 0x00, 0x01};
  w.insert(w.end(), buffer.begin(), buffer.end());
  Write(w);
  // 6 bytes in the First Frame + 100 gives the First Frame's length of 106.
  SetRegister(0x2B, 0x64);  // 100 bytes after the First Frame
  // Writing the First Frame into block 0x23 while the engine runs starts the transfer.
  Write(Block(0x23, Image(CanFrame::Standard(0x7E0, {0x10, 106, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06}))));
  // Bit 0 of register 0x2A is the busy flag of the segmented transfer.
  EXPECT_EQ(Board().Register(0x2A) & 1, 1) << "busy while the transfer runs";
  const std::vector<CanFrame> frames = Received(6);
  EXPECT_EQ(Board().Register(0x2A) & 1, 0) << "free once every byte went out";

  size_t flowControls = 0;
  std::vector<CanFrame> cfs;
  for (const CanFrame& f : frames) {
    if (f.id == 0x7E8 && f.data[0] == 0x30) ++flowControls;
    if (f.id == 0x7E0 && (f.data[0] >> 4) == 2) cfs.push_back(f);
  }
  EXPECT_EQ(flowControls, 2u) << "BS 8: a second flow control after 8 frames";
  ASSERT_EQ(cfs.size(), 15u) << "100 bytes, 7 a frame";
  // Sequence numbers 1 to 15 give 0x21 up to 0x2F.
  for (size_t i = 0; i < cfs.size(); ++i) EXPECT_EQ(cfs[i].data[0], 0x20 | ((i + 1) & 0xF));
  EXPECT_EQ(cfs[0].data[1], 0x06);
  // 14 full frames carry 98 bytes, so the last one has the PCI byte plus 2 bytes: dlc 3.
  EXPECT_EQ(cfs.back().dlc, 1 + 100 - 14 * 7);
  ASSERT_EQ(ecu_->Requests().size(), 1u);
  EXPECT_EQ(ecu_->Requests()[0].size(), 106u);
  // The ECU answers the whole message (service 01 PID 02 is none it knows) with 7F 01 11.
  EXPECT_EQ(frames.back().data[1], 0x7F);
}

TEST_F(CanEngineTest, NoFlowControlEndsTheTransferWithAnErrorReport) {
  // N_BS register value 1 with the default brp.
  Download(1, 1);  // N_BS 5 ms
  Start();
  // 16 bytes into data area 0x3E; the length word is 0x0010.
  Write({0x57, 0x3E, 0x10, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  SetRegister(0x2B, 10);
  // Sent to 0x7E5, from which no flow control comes back in this set-up.
  Write(Block(0x23, Image(CanFrame::Standard(0x7E5, {0x10, 16, 0, 0, 0, 0, 0, 0}))));
  EXPECT_EQ(Board().Register(0x2A) & 1, 1);
  // 10 ms is longer than the 5 ms N_BS, so the time-out has fired before the poll.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::vector<CanFrame> frames = Received(1);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].id, 0xFFFFFFFFu);
  EXPECT_EQ(frames[0].data[1], 0x01) << "CINTF1: flow-control time-out";
  // The time-out also clears the busy flag.
  EXPECT_EQ(Board().Register(0x2A) & 1, 0);
}

TEST_F(CanEngineTest, LoopbackAndListenKeepTheChipOffTheBus) {
  Download();
  Write(Block(0x09, Word(0)));
  // Mode 2: the chip's own transmitted frame comes back to the host and is never put on the ECU's
  // bus.
  Start(2);
  const CanFrame request = CanFrame::Standard(0x7E8, {0x02, 0x01, 0x00});
  std::vector<CanFrame> frames = Received(2, &request);
  ASSERT_EQ(frames.size(), 1u) << "the chip receives its own frame";
  EXPECT_EQ(frames[0], request);
  EXPECT_TRUE(ecu_->Requests().empty());
  // Mode 3: neither the host nor the ECU sees the request.
  Start(3);
  const CanFrame obd = CanFrame::Standard(0x7DF, {0x02, 0x01, 0x00});
  EXPECT_TRUE(Received(2, &obd).empty());
  EXPECT_TRUE(ecu_->Requests().empty());
}

// A long run keeps the engine's logs bounded: the bus frames and the ECU's requests hold only the
// newest window, the newest last.
TEST_F(CanEngineTest, ALongRunKeepsOnlyTheNewestBusFramesAndRequests) {
  Download();
  Start(0);
  // Board packet logging is off for the run; only the engine's and the ECU's own logs are checked.
  Board().SetPacketLogging(false);
  // Eight past the window, so the oldest entries must have been dropped.
  const size_t exchanges = kPacketLogWindow + 8;
  for (size_t i = 0; i < exchanges; ++i) {
    // The PID byte carries the exchange number modulo 256, so the newest request can be
    // recognised.
    const CanFrame request = CanFrame::Standard(0x7DF, {0x02, 0x01, static_cast<uint8_t>(i)});
    Exchange(&request);
  }
  const std::vector<CanFrame> frames = engine_->BusFrames();
  EXPECT_LE(frames.size(), kPacketLogWindow);
  ASSERT_FALSE(frames.empty());
  const auto lastRequest = std::find_if(frames.rbegin(), frames.rend(), [](const CanFrame& f) { return f.id == 0x7DF; });
  ASSERT_NE(lastRequest, frames.rend());
  EXPECT_EQ(lastRequest->data[2], static_cast<uint8_t>((exchanges - 1) & 0xFF)) << "the newest frames are kept";
  const std::vector<Bytes> requests = ecu_->Requests();
  EXPECT_LE(requests.size(), kPacketLogWindow);
  ASSERT_FALSE(requests.empty());
  // The ECU logs the request's service and PID bytes without the PCI byte.
  EXPECT_EQ(requests.back(), (Bytes{0x01, static_cast<uint8_t>((exchanges - 1) & 0xFF)}));
}

// Another PTYPE's transport (as the J1939 and TP2.0 ones join): it gets the transmit-buffer writes
// made while running and the accepted frames, and what it sends reaches the bus and the host.
class RecordingTransport : public CanTransport {
 public:
  // Counts each reset; the test expects one, at the start.
  void Reset(CanChip&) override { ++resets; }
  void OnTransmitBuffer(CanChip& chip, uint8_t block, const CanFrame& frame, const std::vector<uint8_t>& buffer,
                        uint8_t count) override {
    blocks.push_back(block);
    longBuffer = buffer;
    registerCount = count;
    // Passes the frame on to the chip, so it reaches both the bus and the host.
    chip.Send(frame, true);
  }
  void OnAccepted(CanChip&, const CanFrame& frame, int filter) override { accepted.emplace_back(frame.id, filter); }
  void OnTick(CanChip&) override { ++ticks; }
  // Always false, so busy bit 0 of register 0x2A is never set through this transport.
  bool TransferRunning() const override { return false; }

  // Counters and copies of each callback's arguments, for the test to check.
  int resets = 0;
  int ticks = 0;
  std::vector<uint8_t> blocks;
  Bytes longBuffer;
  uint8_t registerCount = 0;
  std::vector<std::pair<uint32_t, int>> accepted;
};

TEST_F(CanEngineTest, TheStartedPtypeChoosesTheTransport) {
  auto transport = std::make_shared<RecordingTransport>();
  engine_->SetTransport(2, transport);
  Download();
  SetRegister(0x29, 0xE2);  // PTYPE 2
  // Written before the start, this block is only stored and reaches no transport; `blocks` ends up
  // holding 0x22 alone.
  Write(Block(0x23, Image(CanFrame::Standard(0x7E0, {0x10, 0x14}))));  // before the start: a download
  Start();
  // Three bytes into data area 0x3E, matched by register 0x2B's count of 3, and both are handed
  // over as `longBuffer` and `registerCount`.
  Write({0x57, 0x3E, 0x03, 0x00, 0xA1, 0xA2, 0xA3});
  SetRegister(0x2B, 3);
  const CanFrame tpcm = CanFrame::Standard(0x7DF, {0x02, 0x01, 0x00});
  // A block 0x22 write while the engine runs goes to the transport chosen by PTYPE 2.
  Write(Block(0x22, Image(tpcm)));
  const std::vector<CanFrame> frames = Received(3);
  EXPECT_EQ(transport->resets, 1);
  EXPECT_EQ(transport->blocks, (std::vector<uint8_t>{0x22}));
  EXPECT_EQ(transport->longBuffer, (Bytes{0xA1, 0xA2, 0xA3}));
  EXPECT_EQ(transport->registerCount, 3);
  // One tick for each of the three exchanges of Received(3).
  EXPECT_EQ(transport->ticks, 3);
  ASSERT_EQ(frames.size(), 2u) << "its own frame, then the ECU's answer";
  EXPECT_EQ(frames[0], tpcm);
  EXPECT_EQ(frames[1].id, 0x7E8u);
  ASSERT_EQ(transport->accepted.size(), 1u);
  // The ECU's 0x7E8 answer is passed to the transport as accepted by filter 0.
  EXPECT_EQ(transport->accepted[0], (std::pair<uint32_t, int>{0x7E8, 0}));
  EXPECT_EQ(Board().Register(0x2A) & 1, 0) << "the ISO 15765 transport did not run";
}

TEST_F(CanEngineTest, DefaultPeerOfACanStartIsTheEngineWithTheEcu) {
  // Replaces the fixture's engine with the default peer factory's choice for a CAN start.
  Board().SetPeer(MakeDefaultPeer());
  Download();
  Start();
  const CanFrame request = CanFrame::Standard(0x7DF, {0x02, 0x01, 0x00});
  const std::vector<CanFrame> frames = Received(2, &request);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].id, 0x7E8u);
}

}  // namespace
}  // namespace vq::emu
