// The J1850 worker against the emulated board's J1850 engine and ECU: a sent frame is logged once,
// from the engine's report with its CRC, and the ECU's answer follows; byte frames are ignored, and
// protection and device failures end the run with their texts.
#include "consoles/serial/j1850_worker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/trace_text.h"
#include "consoles/serial/j1850_frame.h"
#include "consoles/serial/j1850_registers.h"
#include "device/trace_ring.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/message_box.h"
#include "tests/support/j1850_board_fixture.h"
#include "usb/emulated/j1850_engine.h"

namespace vq {
namespace {

using Bytes = std::vector<uint8_t>;
using test::kWaitMs;
using test::RecordBytes;
using test::WithCrc;
using J1850WorkerTest = test::J1850BoardTest;

// A whole run as the console makes it, on the default peer: the sent frame is logged once, from
// the engine's report with its CRC, and the ECU's answer follows, both decoded as J1850 rows.
class J1850RunTest : public J1850WorkerTest, public ::testing::WithParamInterface<bool> {};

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

TEST_F(J1850WorkerTest, WorkerIgnoresByteFramesAndEndsOnProtectionWithItsText) {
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
TEST_F(J1850WorkerTest, DeviceFailuresEndTheRunWithTheirText) {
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
