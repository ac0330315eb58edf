/*
 * Drives the logic capture from the reply parser up to the analyser's Run and Stop against an
 * emulated board: StampReply builds replies with a 4-byte header whose bytes 2 and 3 hold a
 * little-endian word, followed by 4-byte little-endian stamps. The fixture marks a device as
 * connected, so StartLogicCapture and Run reach the worker, whose written packets and message
 * boxes the tests then check. Several tests hold the board's reads, so the buffer can be set up
 * before the worker's first reply lands.
 */
#include "logic/logic_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "device/usb_link.h"
#include "device/worker.h"
#include "logic/logic_analyser.h"
#include "platform/message_box.h"
#include "tests/support/exchange_loop_fixture.h"
#include "usb/emulated/default_peers.h"
#include "usb/emulated/emulated_board.h"
#include "usb/emulated/logic_engine.h"

namespace vq {
namespace {

using test::Packet;

// The word is the stamps' byte count in the tests below, e.g. four stamps give 0x0010, which is
// 16.
std::vector<uint8_t> StampReply(const std::vector<uint32_t>& stamps, uint16_t word) {
  std::vector<uint8_t> reply(4, 0);
  reply[2] = static_cast<uint8_t>(word);
  reply[3] = static_cast<uint8_t>(word >> 8);
  for (uint32_t s : stamps) {
    for (int k = 0; k < 4; ++k) reply.push_back(static_cast<uint8_t>(s >> (8 * k)));
  }
  return reply;
}

TEST(ReplyStamps, CountIsBoundedByTheWordTheLimitAndTheBytesRead) {
  std::vector<uint32_t> many(70);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint32_t>(i);
  const std::vector<uint8_t> full = StampReply(many, 0x0118);  // 70 stamps announced
  // 268 bytes read leave 264 after the header, so only 66 whole stamps count although the word
  // announces 280 bytes.
  EXPECT_EQ(ReplyStampCount(full.data(), 268), 66);
  const std::vector<uint8_t> four = StampReply({1, 2, 3, 4}, 0x0010);
  EXPECT_EQ(ReplyStampCount(four.data(), static_cast<int>(four.size())), 4);
  // 12 bytes read minus the 4-byte header leave 8, which is two stamps.
  EXPECT_EQ(ReplyStampCount(four.data(), 12), 2);  // only two stamps were really read
  EXPECT_EQ(ReplyStampCount(StampReply({1}, 0).data(), 8), 0);
  // Fewer bytes than the header give no stamps at all.
  EXPECT_EQ(ReplyStampCount(four.data(), 3), 0);

  LogicCapture capture;
  ASSERT_TRUE(AppendReplyStamps(capture, four.data(), static_cast<int>(four.size())));
  ASSERT_EQ(capture.Count(), 4);
  EXPECT_EQ(capture.Stamps()[3], 4u);
}

TEST(CaptureBuffer, AFullBufferKeepsExactlyItsCapacity) {
  LogicCapture capture;
  std::vector<uint32_t> filler(kLogicCapacity - 2, 7);
  ASSERT_TRUE(capture.Append(filler.data(), static_cast<int>(filler.size())));
  const uint32_t five[] = {1, 2, 3, 4, 5};
  // Only two of the five fit, so Append reports failure but keeps the first two, filling the
  // buffer exactly.
  EXPECT_FALSE(capture.Append(five, 5));
  EXPECT_EQ(capture.Count(), kLogicCapacity);
  EXPECT_EQ(capture.Stamps()[kLogicCapacity - 2], 1u);
  EXPECT_EQ(capture.Stamps()[kLogicCapacity - 1], 2u);
}

// The shared worker fixture with a connected device (Run refuses without one).
class LogicCaptureTest : public test::ExchangeLoopTest {
 protected:
  void SetUp() override {
    test::ExchangeLoopTest::SetUp();
    // Set after the base SetUp and cleared after the base TearDown, so the worker never runs
    // without this flag.
    g_DeviceConnected.store(1);
  }
  void TearDown() override {
    test::ExchangeLoopTest::TearDown();
    g_DeviceConnected.store(0);
  }

  // Polls every millisecond and returns false once the deadline passes without done becoming true.
  static bool WaitUntil(const std::function<bool()>& done, int ms = test::kWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
};

TEST_F(LogicCaptureTest, RunAndStopWriteExactlyThesePackets) {
  std::vector<uint32_t> script;
  for (uint32_t i = 0; i < 10; ++i) script.push_back(i * 60);
  emu::LogicEngine::Options options;
  options.speed = 0;
  options.repeat = false;
  board().SetPeer(std::make_shared<emu::LogicEngine>(script, options));

  LogicAnalyser analyser;
  const uint32_t old[] = {5, 6, 7};
  // Run must clear these old stamps: the first stamp checked afterwards is the script's 0, not 5.
  analyser.Capture().Assign(old, 3);
  // Clears the log so the written packets start with Run's own.
  board().ClearLog();
  ASSERT_TRUE(analyser.Run());
  ASSERT_TRUE(WaitUntil([&] { return analyser.Count() == 10; }));
  analyser.Stop();
  EXPECT_FALSE(analyser.Capturing());
  EXPECT_TRUE(boxes_->Calls().empty());
  EXPECT_EQ(analyser.Capture().Stamps()[0], 0u);
  EXPECT_EQ(analyser.Capture().Stamps()[9], 540u);

  const std::vector<Packet> written = board().WrittenPackets();
  ASSERT_GE(written.size(), 6u);
  const std::vector<Packet> head(written.begin(), written.begin() + 4);
  const std::vector<Packet> expectedHead = {
      {0x52, 0x0D, 0x00, 0x00}, {0x52, 0x0E, 0x20, 0x00}, {0x52, 0x0E, 0x00, 0x00},
      {0xB1, 0x87, 0x02, 0x00}};
  EXPECT_EQ(head, expectedHead);
  // Every packet between the four opening ones and the last is this same one.
  for (size_t i = 4; i + 1 < written.size(); ++i) {
    EXPECT_EQ(written[i], (Packet{0xA0, 0x07, 0x04, 0x00})) << i;
  }
  // The last packet is the one Stop writes.
  EXPECT_EQ(written.back(), (Packet{0xB2, 0x07, 0x07, 0x00}));
}

TEST_F(LogicCaptureTest, ABufferFullEndsTheCaptureWithExactlyItsCapacity) {
  emu::LogicEngine::Options options;
  options.speed = 0;
  options.repeat = false;
  board().SetPeer(std::make_shared<emu::LogicEngine>(std::vector<uint32_t>{1, 2, 3, 4, 5}, options));
  LogicCapture capture;
  // The buffer already holds 999,998 stamps when the reply of 5 arrives: Start clears it, and
  // the worker appends nothing while its first read is held.
  board().HoldReads(true);
  ASSERT_TRUE(StartLogicCapture(capture));
  std::vector<uint32_t> filler(kLogicCapacity - 2, 9);
  capture.Append(filler.data(), static_cast<int>(filler.size()));
  board().HoldReads(false);
  WaitForWorkerEnd();
  EXPECT_EQ(capture.Count(), kLogicCapacity);
  // Of the reply's five stamps only 1 and 2 fit, so the last slot holds 2.
  EXPECT_EQ(capture.Stamps()[kLogicCapacity - 1], 2u);
  ASSERT_EQ(boxes_->Texts().size(), 1u);
  EXPECT_EQ(boxes_->Texts()[0], "Buffer is Full，Stopped！");
  // The capture ends with the same packet Stop writes.
  EXPECT_EQ(board().WrittenPackets().back(), (Packet{0xB2, 0x07, 0x07, 0x00}));
}

TEST_F(LogicCaptureTest, ProtectionAndDeviceErrorsEndTheCaptureKeepingTheStamps) {
  struct Case {
    const char* text;
    std::function<void()> fault;
  };
  const Case cases[] = {
      {"VQ2640 K line Protection!", [] { board().TripProtection(); }},
      {"Device Error! Read 1", [] { board().FailRead(1, emu::FaultKind::kFailAtOnce); }},
      {"Device Error! write 2", [] { board().FailWrite(1, emu::FaultKind::kFailAtOnce); }},
  };
  for (const Case& c : cases) {
    // With no peer, the only reply is the queued one, so exactly four stamps arrive before the
    // fault.
    board().SetPeer(nullptr);
    boxes_->Clear();
    board().ClearLog();
    LogicCapture capture;
    board().HoldReads(true);
    ASSERT_TRUE(StartLogicCapture(capture));
    board().QueueRawReply(StampReply({11, 22, 33, 44}, 0x0010));
    board().HoldReads(false);
    ASSERT_TRUE(WaitUntil([&] { return capture.Count() == 4; })) << c.text;
    c.fault();
    WaitForWorkerEnd();
    // The fault ends the capture but keeps the stamps already appended.
    EXPECT_EQ(capture.Count(), 4) << c.text;
    ASSERT_EQ(boxes_->Texts().size(), 1u) << c.text;
    EXPECT_EQ(boxes_->Texts()[0], c.text);
  }
}

TEST_F(LogicCaptureTest, RunWithoutADeviceShowsThePlugInBox) {
  g_DeviceConnected.store(0);
  LogicAnalyser analyser;
  const uint32_t old[] = {5, 6, 7};
  analyser.Capture().Assign(old, 3);
  EXPECT_FALSE(analyser.Run());
  ASSERT_EQ(boxes_->Calls().size(), 1u);
  EXPECT_EQ(boxes_->Calls()[0].caption, "Device not Connect");
  // A refused Run leaves the old capture untouched.
  EXPECT_EQ(analyser.Count(), 3);
}

TEST_F(LogicCaptureTest, SaveAndLoadAreRefusedWhileCapturing) {
  emu::LogicEngine::Options options;
  options.speed = 0;
  board().SetPeer(std::make_shared<emu::LogicEngine>(options));
  LogicAnalyser analyser;
  ASSERT_TRUE(analyser.Run());
  // Each refusal shows one box, two in all, and nothing is written to disk.
  EXPECT_FALSE(analyser.SaveTo("/tmp/never-written"));
  EXPECT_FALSE(analyser.LoadFrom("/tmp/never-read.klg"));
  analyser.Stop();
  ASSERT_EQ(boxes_->Texts().size(), 2u);
  EXPECT_EQ(boxes_->Texts()[0], "VQ2640 is Running，Please Stop VQ2640");
  // SaveTo's path gains the .klg extension, so that is the file checked as never created.
  EXPECT_NE(::access("/tmp/never-written.klg", F_OK), 0);
}

TEST_F(LogicCaptureTest, TheDefaultBoardAnswersTheLogicModeWithItsTraffic) {
  // The default peer follows the start packet and plays its traffic in real time.
  board().SetPeer(emu::MakeDefaultPeer());
  LogicAnalyser analyser;
  ASSERT_TRUE(analyser.Run());
  // The default peer plays its traffic in real time, so this wait is longer than the usual one.
  ASSERT_TRUE(WaitUntil([&] { return analyser.Count() > 0; }, 3000));
  analyser.Stop();
  // The first edge of the made-up traffic is the 5-baud address's start bit.
  EXPECT_GT(analyser.Count(), 0);
}

}  // namespace
}  // namespace vq
