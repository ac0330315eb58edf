// The J1939 and TP2.0 consoles' runs on the emulated bus of their protocol: the console's own
// download and start packet, its worker, and the emulated J1939 node or TP2.0 ECU with the chip's
// transport. What went over the bus is compared frame by frame.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "consoles/can/j1939_console.h"
#include "consoles/can/tp20_console.h"
#include "device/board_ops.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "tests/consoles/can/can_board_fixture.h"
#include "tests/support/exchange_loop_fixture.h"
#include "usb/emulated/can_engine.h"
#include "usb/emulated/j1939_node.h"
#include "usb/emulated/j1939_transport.h"
#include "usb/emulated/tp20_ecu_node.h"
#include "usb/emulated/tp20_transport.h"

namespace vq::test {
namespace {

using Bytes = std::vector<uint8_t>;
using emu::CanFrame;

// A frame as "ID: data" for readable comparisons.
std::string Text(const CanFrame& f) {
  // Extended identifiers print as eight hex digits and standard ones as three, so 0x18EAFFF9 gives
  // "18EAFFF9:" and 0x32E gives "32E:". Only the first dlc bytes follow, each as " XX". This makes
  // a one-byte TP2.0 frame read "32E: B4".
  char id[16];
  std::snprintf(id, sizeof id, f.extended ? "%.8X:" : "%.3X:", f.id);
  std::string text = id;
  for (int i = 0; i < f.dlc; ++i) {
    char b[4];
    std::snprintf(b, sizeof b, " %.2X", f.data[static_cast<size_t>(i)]);
    text += b;
  }
  return text;
}

// Runs a console against an emulated CAN engine. It keeps the engine of the latest Run so that
// Bus, WaitForBus and the transfer checks read that engine's frame log. The timers are handed to
// the consoles of the derived fixtures.
class CanBusRunTest : public CanBoardFixture {
 protected:

  // Set and Run as the console base does it.
  void Run(ConsoleLogic& console, const std::shared_ptr<emu::CanEngine>& engine) {
    // Tests that change settings call StopWorker and Run again with a fresh engine. Replacing
    // engine_ here means Bus() then lists only the new run's frames.
    engine_ = engine;
    board().SetPeer(engine);
    ASSERT_TRUE(console.DownloadRegisters());
    const StartCommandBytes start = console.StartCommand();
    ASSERT_TRUE(board::SendStartCommand(start.mode, start.family, start.extra));
    console.OnRunStarting();
    ASSERT_TRUE(StartWorker(console.Worker()));
  }

  std::vector<std::string> Bus() const {
    std::vector<std::string> texts;
    for (const CanFrame& f : engine_->BusFrames()) texts.push_back(Text(f));
    return texts;
  }
  // Polls once a millisecond for up to kWaitMs tries. It succeeds as soon as at least `frames`
  // frames are logged, so later frames may still be on their way.
  bool WaitForBus(size_t frames) const {
    for (int i = 0; i < kWaitMs; ++i) {
      if (engine_->BusFrames().size() >= frames) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  bool WaitFor(const std::function<bool()>& done) const {
    // done is evaluated once more after the loop, so a condition met on the last try still counts.
    for (int i = 0; i < kWaitMs && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
  }
  // Received CAN records in the trace, as texts.
  static std::vector<std::string> ReceivedInTrace() {
    // Keeps only rows with direction 1 and the CAN bus type, and rebuilds each frame from the
    // record's data image. Frames the console sent itself are left out.
    std::vector<std::string> texts;
    for (int32_t row = 0; row < g_TraceCount.load(); ++row) {
      const MessageRecord r = Row(row);
      if (r.direction == 1 && r.busType == kBusCan) texts.push_back(Text(CanFrame::FromImage(r.data)));
    }
    return texts;
  }

  std::shared_ptr<emu::CanEngine> engine_;
  FakeConsoleTimers timers_;
};

class J1939BusTest : public CanBusRunTest {
 protected:
  void SetUp() override {
    CanBusRunTest::SetUp();
    // The node and the chip's J1939 transport are in place before Run, so the start packet already
    // finds them on the bus.
    auto engine = std::make_shared<emu::CanEngine>();
    engine->AddNode(node_);
    engine->SetTransport(2, emu::MakeJ1939Transport());
    Run(console_, engine);
  }
  void Request(const char* id, const char* data) {
    // Sets the identifier and data texts, then clicks Send. Waiting for g_SendFrameRequest to
    // return to zero means the worker has taken the frame, so two Requests in a row reach the bus
    // in order.
    console_.OnTextChanged(j1939_ids::kId, id);
    console_.OnTextChanged(j1939_ids::kData, data);
    console_.OnBnClickedSend();
    ASSERT_TRUE(WaitFor([] { return g_SendFrameRequest.load() == 0; }));
  }
  std::shared_ptr<emu::J1939Node> node_ = std::make_shared<emu::J1939Node>();
  J1939Console console_{timers_};
};

TEST_F(J1939BusTest, GlobalRequestIsAnsweredWithABam) {
  Request("18EAFFF9", "EC FE 00");
  ASSERT_TRUE(WaitForBus(5));
  // The request goes to DA 0xFF for the PGN bytes EC FE 00 and is padded with FF to eight bytes.
  // The BAM announces 0x12 = 18 bytes in 3 packets. The packets carry 7 + 7 + 4 bytes, and the
  // rest of the last one is FF.
  const std::vector<std::string> expected = {
      "18EAFFF9: EC FE 00 FF FF FF FF FF",
      "1CECFF00: 20 12 00 03 FF EC FE 00",
      "1CEBFF00: 01 57 56 51 32 36 34 30",
      "1CEBFF00: 02 45 4D 55 30 30 30 30",
      "1CEBFF00: 03 30 30 31 2A FF FF FF",
  };
  EXPECT_EQ(Bus(), expected);
  // The chip's filters (DA 0xFF) let the whole answer through to the monitor.
  ASSERT_TRUE(WaitFor([] { return ReceivedInTrace().size() >= 4; }));
  // Element 0 is the console's own request, which is not a received record, so the trace is
  // compared with the answer alone.
  EXPECT_EQ(ReceivedInTrace(), std::vector<std::string>(expected.begin() + 1, expected.end()));
}

TEST_F(J1939BusTest, AddressedRequestIsAnsweredWithRtsCtsObeyingOurBlockSize) {
  // One packet a CTS: the node must wait for each.
  StopWorker();
  console_.OnTextChanged(j1939_ids::kBsize, "1");
  auto engine = std::make_shared<emu::CanEngine>();
  engine->AddNode(node_);
  engine->SetTransport(2, emu::MakeJ1939Transport());
  Run(console_, engine);

  Request("18EA00F9", "EC FE 00");
  ASSERT_TRUE(WaitForBus(9));
  // With block size 1, every CTS reads 11 01 nn: one packet, starting at sequence nn. The node
  // sends exactly that packet before the next CTS. The final 13 frame acknowledges 0x12 bytes in 3
  // packets.
  const std::vector<std::string> expected = {
      "18EA00F9: EC FE 00 FF FF FF FF FF", "1CECF900: 10 12 00 03 FF EC FE 00",
      "1CEC00F9: 11 01 01 FF FF EC FE 00", "1CEBF900: 01 57 56 51 32 36 34 30",
      "1CEC00F9: 11 01 02 FF FF EC FE 00", "1CEBF900: 02 45 4D 55 30 30 30 30",
      "1CEC00F9: 11 01 03 FF FF EC FE 00", "1CEBF900: 03 30 30 31 2A FF FF FF",
      "1CEC00F9: 13 12 00 03 FF EC FE 00",
  };
  EXPECT_EQ(Bus(), expected);
  // The chip reports its CTS and acknowledgement frames; the node's frames pass filter F0.
  ASSERT_TRUE(WaitFor([] { return ReceivedInTrace().size() >= 8; }));
  EXPECT_EQ(ReceivedInTrace(), std::vector<std::string>(expected.begin() + 1, expected.end()));
}

TEST_F(J1939BusTest, SingleFrameAnswerAndNack) {
  Request("18EA00F9", "E0 FE 00");
  Request("18EA00F9", "00 EE 00");  // address claimed: not held by the node
  ASSERT_TRUE(WaitForBus(4));
  // PGN bytes E0 FE 00 get a single 8-byte frame from the node on 18FEE000. PGN bytes 00 EE 00 get
  // a NACK on 18E8FF00 that echoes requester F9 and the PGN.
  EXPECT_EQ(Bus(), (std::vector<std::string>{"18EA00F9: E0 FE 00 FF FF FF FF FF", "18FEE000: 10 27 00 00 A0 86 01 00",
                                             "18EA00F9: 00 EE 00 FF FF FF FF FF", "18E8FF00: 01 FF FF FF F9 00 EE 00"}));
}

TEST_F(J1939BusTest, OurRtsIsAnsweredWithCtsAndEndOfMsgAck) {
  console_.OnBnClickedSendMultiFrm();  // 23 bytes of PGN 0xFEE3 to 0x00, 4 packets
  ASSERT_TRUE(WaitForBus(7));
  const std::vector<std::string> bus = Bus();
  // 23 bytes make ceil(23/7) = 4 packets. The node's CTS grants all 4, starting at 1.
  EXPECT_EQ(bus[0], "1CEC00F9: 10 17 00 04 FF E3 FE 00");
  EXPECT_EQ(bus[1], "1CECF900: 11 04 01 FF FF E3 FE 00");
  EXPECT_EQ(bus[2], "1CEB00F9: 01 00 01 02 03 04 05 06");
  // The fourth packet carries bytes 21 and 22 (0x15, 0x16), since 3 × 7 = 21 bytes came before.
  EXPECT_EQ(bus[5], "1CEB00F9: 04 15 16 FF FF FF FF FF") << "0xFF after the message size";
  EXPECT_EQ(bus[6], "1CECF900: 13 17 00 04 FF E3 FE 00");
  // The node's message is read only once the engine reports no transfer running.
  ASSERT_TRUE(WaitFor([this] { return !engine_->TransferRunning(); }));
  const std::vector<emu::J1939Message> received = node_->Received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].pgn, 0xFEE3u);
  ASSERT_EQ(received[0].data.size(), 23u);
  // The payload counts up from 0, so byte 22 holds 22.
  EXPECT_EQ(received[0].data[22], 22);
  // The busy bit is clear again: the next transfer goes out.
  EXPECT_TRUE(WaitFor([] { return board().Register(0x2A) == 0; }));
}

TEST_F(J1939BusTest, OurBamIsCollectedByTheNode) {
  console_.OnClicked(j1939_ids::kBam, true);
  console_.OnTextChanged(j1939_ids::kMessageSize, "9");
  console_.OnBnClickedSendMultiFrm();
  ASSERT_TRUE(WaitFor([this] { return node_->Received().size() == 1; }));
  // Nine bytes make two broadcast packets to DA 0xFF. The second carries bytes 7 and 8, then FF
  // padding. No CTS or acknowledgement appears.
  EXPECT_EQ(Bus(), (std::vector<std::string>{"1CECFFF9: 20 09 00 02 FF E3 FE 00", "1CEBFFF9: 01 00 01 02 03 04 05 06",
                                             "1CEBFFF9: 02 07 08 FF FF FF FF FF"}));
  EXPECT_EQ(node_->Received()[0].data, (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(J1939BusTest, OurRtsToNobodyEndsWithAnAbortAfterT3) {
  StopWorker();
  // DA 0x33 has no node on the engine, so the RTS goes unanswered until T3 runs out.
  console_.OnTextChanged(j1939_ids::kT3, "2");  // 10 ms
  console_.OnTextChanged(j1939_ids::kTpCmDa, "33");
  auto engine = std::make_shared<emu::CanEngine>();
  engine->AddNode(node_);
  engine->SetTransport(2, emu::MakeJ1939Transport());
  Run(console_, engine);

  console_.OnBnClickedSendMultiFrm();
  ASSERT_TRUE(WaitForBus(2));
  // After the unanswered RTS, the second frame on the bus goes back to the same DA.
  EXPECT_EQ(Bus(), (std::vector<std::string>{"1CEC33F9: 10 17 00 04 FF E3 FE 00", "1CEC33F9: FF 03 FF FF FF E3 FE 00"}));
  // The host learns it from an error report, and the next transfer may go.
  ASSERT_TRUE(WaitFor([] {
    for (int32_t row = 0; row < g_TraceCount.load(); ++row) {
      if (Row(row).busType == kBusError) return true;
    }
    return false;
  }));
  // Both register 0x2A and the pending flag have to clear before another multi-frame send is
  // accepted. The third bus frame proves the new RTS went out.
  ASSERT_TRUE(WaitFor([] { return board().Register(0x2A) == 0 && g_MultiFrameSendPending.load() == 0; }));
  console_.OnBnClickedSendMultiFrm();
  EXPECT_TRUE(WaitForBus(3));
}

class Tp20BusTest : public CanBusRunTest {
 protected:
  void SetUp() override {
    CanBusRunTest::SetUp();
    auto engine = std::make_shared<emu::CanEngine>();
    engine->AddNode(ecu_);
    engine->SetTransport(3, emu::MakeTp20Transport());
    // The tester-present option is turned off before Run, so the console starts without it.
    console_.testerPresentEnabled = false;
    Run(console_, engine);
  }
  std::shared_ptr<emu::Tp20EcuNode> ecu_ = std::make_shared<emu::Tp20EcuNode>();
  Tp20Console console_{timers_};
};

TEST_F(Tp20BusTest, ChannelSetUpThenOneRequestAndItsAnswer) {
  console_.OnBnClickedSetupChannel();
  ASSERT_TRUE(WaitForBus(4));
  // Channel setup takes four frames: the request on 200, the ECU's reply on 21F, then the
  // parameters on 32E and the ECU's answer on 300.
  EXPECT_EQ(Bus(), (std::vector<std::string>{"200: 1F C0 00 10 00 03 01", "21F: 00 D0 00 03 2E 03 01",
                                             "32E: A0 0F 8A FF 32 FF", "300: A1 0F 8A FF 4A FF"}));
  EXPECT_TRUE(ecu_->ChannelOpen());
  ASSERT_TRUE(WaitFor([] { return board().Register(0x2A) == 0; }));

  console_.OnBnClickedSend();  // 10 00 02 1A 9B: read the ECU identification
  ASSERT_TRUE(WaitForBus(10));
  const std::vector<std::string> bus = Bus();
  EXPECT_EQ(bus[4], "32E: 10 00 02 1A 9B");
  EXPECT_EQ(bus[5], "300: B1");
  // The first frame holds the length 00 1A and 5 data bytes. Three more frames of 7 bytes make 26,
  // which is why frames 6 through 9 carry the answer.
  EXPECT_EQ(bus[6], "300: 20 00 1A 5A 9B 56 51 32");  // 26 bytes: 5A 9B "VQ2640 TP20 EMU ECU 0001"
  EXPECT_EQ(bus[9], "300: 13 43 55 20 30 30 30 31");
  EXPECT_EQ(bus.at(10), "32E: B4") << "the chip acknowledges the last frame";
  EXPECT_EQ(ecu_->Requests(), (std::vector<Bytes>{{0x1A, 0x9B}}));
  ASSERT_TRUE(WaitFor([] { return ReceivedInTrace().size() >= 9; }));
}

TEST_F(Tp20BusTest, LongMessageInBlocksAcknowledgedByTheEcu) {
  console_.OnBnClickedSendMultiFrm();  // First Frame 21 00 EF ..., then 234 buffer bytes
  ASSERT_TRUE(WaitFor([this] { return ecu_->Requests().size() == 1; }));
  const std::vector<Bytes> requests = ecu_->Requests();
  // 0xEF = 239 bytes: 5 in the First Frame and 234 after it. At 7 per frame that is 34 more
  // frames, 35 in all.
  ASSERT_EQ(requests[0].size(), 0xEFu);
  EXPECT_EQ(requests[0][0], 0x01);
  EXPECT_EQ(requests[0][5], 0x06) << "the buffer follows the First Frame's five bytes";
  // Blocks of 15 frames, each acknowledged by the ECU before the next.
  const std::vector<std::string> bus = Bus();
  size_t acks = 0;
  // Counts the ECU's acknowledgements, the frames on 0x300 whose first byte starts with B.
  for (const std::string& f : bus) acks += f.rfind("300: B", 0) == 0 ? 1 : 0;
  EXPECT_EQ(acks, 3u) << "after frames 15 and 30 (the First Frame the first), and the last";
  EXPECT_EQ(bus[14].substr(0, 7), "32E: 0F") << "the fifteenth frame waits for an ACK";
  // The frame right after the fifteenth is the ECU's acknowledgement; only then does the second
  // block start.
  EXPECT_EQ(bus[15], "300: B0");
  ASSERT_TRUE(WaitFor([] { return board().Register(0x2A) == 0; }));
}

TEST_F(Tp20BusTest, NoAckWithinT1EndsTheTransfer) {
  // As the ECU the console sends on 0x300, where the emulated ECU does not listen.
  StopWorker();
  // The default settings make the console send on 0x300, where the emulated ECU does not listen,
  // so no block is ever acknowledged.
  console_.LoadDefaultSettings(true);
  auto engine = std::make_shared<emu::CanEngine>();
  engine->AddNode(ecu_);
  engine->SetTransport(3, emu::MakeTp20Transport());
  Run(console_, engine);

  console_.OnBnClickedSendMultiFrm();
  ASSERT_TRUE(WaitForBus(15));
  ASSERT_TRUE(WaitFor([] { return board().Register(0x2A) == 0 && g_MultiFrameSendPending.load() == 0; }));
  const std::vector<std::string> bus = Bus();
  // Only the first block of 15 frames goes out. Once T1 expires, the busy bit and the pending flag
  // clear, and the trace gets an error row.
  EXPECT_EQ(bus.size(), 15u) << "the first block, then nothing without its ACK";
  EXPECT_EQ(bus.back().substr(0, 7), "300: 0F");
  EXPECT_TRUE(ecu_->Requests().empty());
  ASSERT_TRUE(WaitFor([] {
    for (int32_t row = 0; row < g_TraceCount.load(); ++row) {
      if (Row(row).busType == kBusError) return true;
    }
    return false;
  }));
}

}  // namespace
}  // namespace vq::test
