// The emulated board's J1850 engine and its OBD ECU, and the J1850 worker against them: sent
// frames come back as events with their CRC, the ECU answers functional and physical requests,
// the header filter and the in-frame responses follow the downloaded image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/trace_text.h"
#include "consoles/serial/j1850_frame.h"
#include "consoles/serial/j1850_registers.h"
#include "consoles/serial/j1850_worker.h"
#include "device/trace_ring.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/message_box.h"
#include "tests/support/exchange_loop_fixture.h"
#include "usb/emulated/default_peers.h"
#include "usb/emulated/j1850_engine.h"
#include "usb/include/j1850_crc.h"

namespace vq {
namespace {

using Bytes = std::vector<uint8_t>;
using test::kWaitMs;

Bytes WithCrc(Bytes bytes) {
  bytes.push_back(J1850Crc(bytes.data(), bytes.size()));
  return bytes;
}

Bytes RecordBytes(const uint8_t* data) { return Bytes(data, data + 16); }
Bytes RecordBytes(const emu::EventRecord& r) { return Bytes(r.begin(), r.end()); }

// The shared worker fixture with the board's default bus: the J1850 ECU joins at the start packet.
class J1850EngineTest : public test::ExchangeLoopTest {
 protected:
  void SetUp() override {
    test::ExchangeLoopTest::SetUp();
    Board().SetPeer(emu::MakeDefaultPeer());
  }
  static emu::EmulatedBoard& Board() { return board(); }

  // The image downloaded as the console does, then the engine started.
  void Download(const J1850RegisterImage& image) {
    ASSERT_EQ(RunDownload(J1850DownloadPlan(image)), 1);
    ResetJ1850Engine();
    SendStartCommand(0x00, kEngineJ1850);
  }

};

TEST_F(J1850EngineTest, HeaderFilterAndInFrameResponsesFollowTheImage) {
  J1850RegisterImage image = J1850SettingImage(kJ1850Obd2Default, true);
  image.idbuff = {0xF1, 0x22, 0, 0, 0, 0, 0, 0};
  image.yzzcon[5] = IfrControl{1, 1, 0, 1}.Encode();   // physical, ZZ 01: type 1, IDBUFF[1]
  image.yzzcon[3] = IfrControl{3, 0, 1, 0}.Encode();   // type 3 from IFR3_B1
  image.ifr3B1 = {0xA1, 0xA2, 0, 0, 0, 0, 0, 0, 0, 0};
  image.ifr3B1Length = 3;                              // two bytes and the CRC
  image.hdfilter[0x33] = kHdFilterHeaderId;
  image.idifrcon[0x33] = IfrControl{2, 1, 0, 0}.Encode();
  Download(image);
  const emu::J1850Engine pwm(Board());
  EXPECT_TRUE(pwm.Pwm());

  const struct {
    const char* name;
    Bytes wire;
    bool accepted;
    Bytes ifr;
  } cases[] = {
      {"functional to 6B, K clear, ZZ 01", WithCrc({0x41, 0x6B, 0x10, 0x41, 0x00}), true, {0xF1}},
      {"functional to 6B, K set", WithCrc({0x48, 0x6B, 0x10, 0x41, 0x00}), true, {}},
      {"functional to 6A is filtered", WithCrc({0x61, 0x6A, 0xF1, 0x01, 0x00}), false, {}},
      {"physical to F1, YZZ 101", WithCrc({0x45, 0xF1, 0x10, 0x41}), true, {0x22}},
      {"physical to F1, YZZ 011 is functional", WithCrc({0x43, 0xF1, 0x10, 0x41}), false, {}},
      {"functional to 6B, type 3 with CRC", WithCrc({0x43, 0x6B, 0x10, 0x41}), true, WithCrc({0xA1, 0xA2})},
      {"one-byte header in the filter", WithCrc({0x33, 0x01}), true, {0x22}},
      {"one-byte header not in the filter", WithCrc({0x34, 0x01}), false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pwm.Accepts(c.wire), c.accepted);
    bool nb = false;
    if (c.accepted) {
      EXPECT_EQ(pwm.InFrameResponse(c.wire, nb), c.ifr);
    }
    EXPECT_FALSE(nb);  // PWM has no normalisation bit
  }
  const auto report = pwm.ReceivedReport(WithCrc({0x45, 0xF1, 0x10, 0x41}));
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(RecordBytes(*report), RecordBytes(emu::J1850EventRecord(0x81, WithCrc({0x45, 0xF1, 0x10, 0x41}), {0x22})));
  EXPECT_EQ((*report)[1], 0x15);

  // VPW sends the normalisation bit the control asks for.
  image.mode = 0x7E;
  Download(image);
  const emu::J1850Engine vpw(Board());
  bool nb = false;
  EXPECT_EQ(vpw.InFrameResponse(WithCrc({0x45, 0xF1, 0x10, 0x41}), nb), Bytes{0x22});
  EXPECT_TRUE(nb);
  EXPECT_EQ((*vpw.ReceivedReport(WithCrc({0x45, 0xF1, 0x10, 0x41})))[0], 0x84);
}

TEST_F(J1850EngineTest, EcuAnswersFunctionalAndPhysicalRequests) {
  const struct {
    const char* name;
    Bytes request;
    Bytes answer;
    Bytes ifr;
  } cases[] = {
      {"VPW functional", {0x68, 0x6A, 0xF1, 0x01, 0x00}, {0x48, 0x6B, 0x10, 0x41, 0x00, 0xBE, 0x1F, 0xB8, 0x10, 0x58}, {}},
      {"PWM functional asks for an IFR", {0x61, 0x6A, 0xF1, 0x01, 0x00},
       {0x41, 0x6B, 0x10, 0x41, 0x00, 0xBE, 0x1F, 0xB8, 0x10, 0x32}, {0x10}},
      {"physical", {0x6C, 0x10, 0xF1, 0x01, 0x0C}, WithCrc({0x4C, 0xF1, 0x10, 0x41, 0x0C, 0x1A, 0xF8}), {}},
      {"other service echoes its parameters", {0x6C, 0x10, 0xF1, 0x09, 0x02}, WithCrc({0x4C, 0xF1, 0x10, 0x49, 0x02}), {}},
      {"physical to another node", {0x6C, 0x18, 0xF1, 0x01, 0x00}, {}, {}},
      {"a response is not answered", {0x48, 0x6A, 0xF1, 0x41, 0x00}, {}, {}},
      {"one-byte header", {0x78, 0x6A, 0xF1, 0x01}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes wire = WithCrc(c.request);
    EXPECT_EQ(emu::J1850EcuPeer::AnswerRequest(wire), c.answer);
    EXPECT_EQ(emu::J1850EcuPeer::InFrameResponse(wire), c.ifr);
  }
  Bytes badCrc = WithCrc({0x68, 0x6A, 0xF1, 0x01, 0x00});
  badCrc.back() ^= 1;
  EXPECT_TRUE(emu::J1850EcuPeer::AnswerRequest(badCrc).empty());
}

// A whole run as the console makes it, on the default peer: the sent frame is logged once, from
// the engine's report with its CRC, and the ECU's answer follows, both decoded as J1850 rows.
class J1850RunTest : public J1850EngineTest, public ::testing::WithParamInterface<bool> {};

TEST_P(J1850RunTest, SentFrameAndAnswerReachTheTraceOnce) {
  const bool pwm = GetParam();
  Download(J1850SettingImage(kJ1850Obd2Default, pwm));
  ASSERT_TRUE(StartWorker([] { return RunExchangeLoop(J1850WorkerHooks()); }));
  const Bytes request = {static_cast<uint8_t>(pwm ? 0x61 : 0x68), 0x6A, 0xF1, 0x01, 0x00};
  ASSERT_TRUE(QueueJ1850Frame(J1850RecordOf(0, request)));
  ASSERT_TRUE(Board().WaitForReadCount(Board().ReadCount() + 4, kWaitMs));
  for (int i = 0; i < 200 && g_TraceCount.load() < 2; ++i) Board().WaitForReadCount(Board().ReadCount() + 1, kWaitMs);
  StopWorker();

  ASSERT_EQ(g_TraceCount.load(), 2);
  const MessageRecord sent = g_TraceRecords[TraceRowToIndex(0)];
  const MessageRecord answer = g_TraceRecords[TraceRowToIndex(1)];
  EXPECT_EQ(sent.direction, 0);
  EXPECT_EQ(sent.busType, kBusJ1850);
  EXPECT_EQ(answer.direction, 1);
  EXPECT_EQ(answer.busType, kBusJ1850);
  const Bytes sentIfr = pwm ? Bytes{0x10} : Bytes{};
  const uint8_t flags = pwm ? 0x01 : 0x00;
  EXPECT_EQ(RecordBytes(sent.data), RecordBytes(emu::J1850EventRecord(flags, WithCrc(request), sentIfr)));
  const Bytes answerFrame = WithCrc({static_cast<uint8_t>(pwm ? 0x41 : 0x48), 0x6B, 0x10, 0x41, 0x00, 0xBE, 0x1F, 0xB8, 0x10});
  // With the OBD2 setting the chip acknowledges the PWM answer (K clear, ZZ 01: type 1) with F1.
  const Bytes answerIfr = pwm ? Bytes{0xF1} : Bytes{};
  EXPECT_EQ(RecordBytes(answer.data), RecordBytes(emu::J1850EventRecord(0x80 | flags, answerFrame, answerIfr)));

  const std::string crc = pwm ? "CRC:0A" : "CRC:17";
  EXPECT_NE(FormatDataText(sent).find(crc), std::string::npos) << FormatDataText(sent);
  EXPECT_NE(FormatDataText(answer).find("BE 1F B8 10"), std::string::npos) << FormatDataText(answer);
  EXPECT_EQ(FormatBusText(answer), "J1850");
  // The transmit packet went out once and the engine's echo replaced the board's own.
  size_t transmits = 0;
  for (const Bytes& p : Board().WrittenPackets()) transmits += (p.size() == 20 && p[0] == 0xA0 && (p[1] & 0x80)) ? 1 : 0;
  EXPECT_EQ(transmits, 1u);
  EXPECT_TRUE(boxes_->Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(BothModes, J1850RunTest, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Pwm" : "Vpw"; });

TEST_F(J1850EngineTest, WorkerIgnoresByteFramesAndEndsOnProtectionWithItsText) {
  Download(J1850SettingImage(kJ1850ReceiveAll, false));
  Board().QueueByteFrame(0x0803, {1, 2, 3});
  ASSERT_TRUE(StartWorker([] { return RunExchangeLoop(J1850WorkerHooks()); }));
  ASSERT_TRUE(Board().WaitForReadCount(Board().ReadCount() + 3, kWaitMs));
  EXPECT_EQ(g_TraceCount.load(), 0);
  Board().TripProtection();
  ASSERT_TRUE(Board().WaitForWrite([](const Bytes& p) { return !p.empty() && p[0] == CMD_STOP; }, kWaitMs));
  g_WorkerThread.Join(UiEventPump());
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  ASSERT_EQ(boxes_->Calls().size(), 1u);
  EXPECT_EQ(boxes_->Calls()[0].text, "VQ2640 K overload Protection!");
}

// Every device failure ends the run with the one text, and the stop packet still goes out.
TEST_F(J1850EngineTest, DeviceFailuresEndTheRunWithTheirText) {
  const struct {
    const char* name;
    bool queued;  // a transmit packet waits, so the failing write is the packet's
    bool failRead;
  } cases[] = {
      {"poll write", false, false},
      {"transmit write", true, false},
      {"read", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    boxes_->Clear();
    StartHeld([] { return RunExchangeLoop(J1850WorkerHooks()); });
    if (c.queued) {
      ASSERT_TRUE(QueueJ1850Frame(J1850RecordOf(0, {0x68, 0x6A, 0xF1, 0x3F})));
    }
    if (c.failRead) {
      Board().FailRead(2, emu::FaultKind::kFailAtOnce);
    } else {
      Board().FailWrite(1, emu::FaultKind::kFailAtOnce);
    }
    Board().HoldReads(false);
    WaitForWorkerEnd();
    EXPECT_EQ(g_ProtocolRunning.load(), 0);
    EXPECT_EQ(boxes_->Texts(), std::vector<std::string>{"Device write or read Error!"});
    g_SendFrameRequest.store(0);
  }
}

}  // namespace
}  // namespace vq
