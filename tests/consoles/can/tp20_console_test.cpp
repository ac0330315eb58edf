// The TP2.0 console's logic: tester and ECU defaults, the entry rules and clamps, the two kinds of
// transfer, the tester-present timer, the download packet for packet, and the worker's automatic
// answers on the emulated board.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/console_table.h"
#include "consoles/can/tp20_console.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "tests/support/board_packets.h"
#include "tests/consoles/can/can_board_fixture.h"
#include "tests/support/exchange_loop_fixture.h"

namespace vq::test {
namespace {

using namespace tp20_ids;
using Bytes = std::vector<uint8_t>;

// Only the bytes the DLC covers are copied, capped at eight, so a frame with DLC 6 gives six bytes
// and stale bytes past the DLC never affect a comparison.
Bytes DataOf(const CanFrameImage& f) { return Bytes(f.data.begin(), f.data.begin() + std::min<int>(f.Dlc(), 8)); }

// The record starts zeroed and the frame is encoded into it, so every byte the encoding does not
// write stays zero.
emu::EventRecord Received(const CanFrameImage& frame) {
  emu::EventRecord r{};
  frame.Encode(r.data());
  return r;
}

// The protocol flags are process-wide atomics that the console reads and writes, so each test
// starts and ends with them cleared; TearDown reuses SetUp so a test that leaves a run flagged
// cannot leak it into the next.
class Tp20ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ProtocolRunning.store(0);
    g_MultiFrameSendPending.store(0);
    g_SendFrameRequest.store(0);
  }
  void TearDown() override { SetUp(); }
  // Declared before console_ so it is constructed first, because console_ is initialised with a
  // reference to it.
  FakeConsoleTimers timers_;
  Tp20Console console_{timers_};
};

// The tester and the ECU role are each checked from a state dirtied by typed text, so the test
// shows that a role button resets the buffer and CCF_DL instead of keeping what was typed.
TEST_F(Tp20ConsoleTest, TesterAndEcuDefaults) {
  struct Case {
    int button;
    // Each case gives the identifier the role's four frames share and the identifiers its two
    // filters accept.
    uint16_t own;      // single, ACK, First Frame, channel test
    uint16_t filter0;
    uint16_t filter1;
  } cases[] = {{kSetAsEcu, 0x300, 0x32E, 0x200}, {kSetForDiagnostic, 0x32E, 0x300, 0x21F}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // Both reset the buffer and CCF_DL.
    console_.OnTextChanged(kMessageBuffer, "01 02");
    console_.OnTextChanged(kCcfDl, "12");
    const UiUpdate u = console_.OnButton(c.button);
    // All four frames take the role's identifier and stay standard (11-bit), whichever button was
    // pressed.
    for (const CanFrameImage* f : {&console_.single, &console_.ack, &console_.firstFrame, &console_.channelTest}) {
      EXPECT_EQ(f->Identifier(), c.own);
      EXPECT_FALSE(f->IsExtended());
    }
    EXPECT_EQ(CanWordSid(console_.image.filters[0]), c.filter0);
    EXPECT_EQ(CanWordSid(console_.image.filters[1]), c.filter1);
    EXPECT_FALSE(CanWordIdeBit(console_.image.filters[0]));
    // The reset refills the 256-byte buffer and restores CCF_DL to 234, even though "12" was typed
    // just before.
    EXPECT_EQ(console_.messageLength, 256);
    EXPECT_EQ(console_.messageBuffer[0], 0x06);
    EXPECT_EQ(console_.messageBuffer[255], 0x05);
    EXPECT_EQ(console_.ccfDl, 234);
    // Identifiers are written as uppercase hex without a prefix, so 0x32E reads "32E".
    EXPECT_EQ(u.Text(kId), c.own == 0x300 ? "300" : "32E");
    EXPECT_EQ(u.Text(can_ids::kFilter11[0]), c.filter0 == 0x300 ? "300" : "32E");
    EXPECT_EQ(u.Text(kFirstFrameData), "21 00 EF 01 02 03 04 05 ");
    EXPECT_EQ(u.Text(kChannelSetupData), "1F C0 00 10 00 03 01 ");
    EXPECT_EQ(u.Text(kConnectionSetupId), "32E");
    EXPECT_EQ(u.Text(kCcfDl), "234");
    EXPECT_EQ(u.Enabled(kFrameType), false);
    EXPECT_EQ(u.Enabled(can_ids::kBitRate), false);
    EXPECT_EQ(u.Selection(can_ids::kPtype), 3);
  }
  // Checked once after the loop, so these answers are those left by the last button pressed.
  EXPECT_EQ(DataOf(console_.answers.setupResponse), (Bytes{0x00, 0xD0, 0x00, 0x03, 0x2E, 0x03, 0x01}));
  EXPECT_EQ(console_.answers.setupResponse.Identifier(), 0x21Fu);
  EXPECT_EQ(DataOf(console_.answers.parametersResponse), (Bytes{0xA1, 0x08, 0x8A, 0xFF, 0x00, 0xFF}));
  EXPECT_EQ(CanBitRate(console_.image), 500000u);
}

// Each case is typed into the same console in order, so the state checked after the loop is
// cumulative: BSIZ ends at 15 from the second case, and CCF_DL at 252 from the fourth.
TEST_F(Tp20ConsoleTest, EntryRulesAndClamps) {
  struct Case {
    int id;
    const char* typed;
    const char* box;      // nullptr: none
    const char* rewrite;  // the edit's new text, if any
  } cases[] = {
      {kBsiz, "0", nullptr, nullptr},
      {kBsiz, "16", "BSIZ Range: 0-15", "15"},
      {kCcfDl, "300", "MAX Buffer Valid Data:  252 Bytes", "252"},
      {kCcfDl, "252", nullptr, nullptr},
      {kT1, "256", "MAX: 255", "255"},
      {kTe, "255", nullptr, nullptr},
      {kChannelSetupData, "1F C0 00 10 00 03 01 02 03", "DLC: 1 to 8 bytes !", "1F C0 00 10 00 03 01 02 "},
      {kData, "10 00 02 1A 9B", nullptr, nullptr},
      {kTesterTimer, "0", "Timer must be From 100ms to 1000ms", "800"},
      {kTesterTimer, "1001", "Timer must be From 100ms to 1000ms", "800"},
      {kTesterTimer, "500", nullptr, nullptr},
      {kTesterTimer, "", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " '" + c.typed + "'");
    const UiUpdate u = console_.OnTextChanged(c.id, c.typed);
    // A case with no box expects an empty list, so an unexpected box also fails.
    EXPECT_EQ(u.BoxTexts(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
    if (c.rewrite) {
      EXPECT_EQ(u.Text(c.id), c.rewrite);
    }
  }
  // The BSIZ clamp stores its value as well as rewriting the edit: 16 became 15 in the low nibble
  // of ctrl[1].
  EXPECT_EQ(console_.ctrl[1] & 0x0F, 15);
  EXPECT_EQ(console_.ccfDl, 252);
  EXPECT_EQ(console_.timers[0], 255);
  // The nine-byte set-up data was cut to eight bytes, so the frame's DLC is 8.
  EXPECT_EQ(console_.channelSetup.Dlc(), 8);
  // The timer cases run 0 and 1001 (both rewritten to 800), then 500 is accepted, then the field
  // is emptied without a box; only leaving the field writes 800 back into the text.
  EXPECT_EQ(console_.testerPresentPeriod, 500) << "an emptied field keeps the period until it is left";
  EXPECT_EQ(console_.OnFocusLost(kTesterTimer, "").Text(kTesterTimer), "800");

  // 0x7FF1 masked to 11 bits is 0x7F1, so the extra high bits are dropped rather than refused.
  console_.OnTextChanged(kAckId, "7FF1");
  EXPECT_EQ(console_.ack.Sid(), 0x7F1) << "the low 11 bits";
  EXPECT_EQ(console_.OnFocusLost(kAckId, "").Text(kAckId), "7F1");
  for (int id : {kIdm, kBsm, kStm, kAck}) console_.OnClicked(id, true);
  console_.OnSelectionChanged(kChsFltn, 2);
  console_.OnSelectionChanged(kCtsFltn, 6);
  // The low nibble of ctrl[1] still holds BSIZ 15 from above; the ticks and the two selections
  // fill the rest of the three control bytes.
  EXPECT_EQ(console_.ctrl[0], 0x62);
  EXPECT_EQ(console_.ctrl[1], 0xFF);
  EXPECT_EQ(console_.ctrl[2], 0x3A);

  std::string text;
  // 257 bytes, one more than the buffer holds.
  for (int i = 0; i < 257; ++i) text += "5A ";
  const UiUpdate u = console_.OnTextChanged(kMessageBuffer, text);
  EXPECT_EQ(u.BoxTexts(), std::vector<std::string>{"MAX Buffer length is 256 bytes!"});
  EXPECT_EQ(u.Text(kBufferLength), "256");
  // The rewritten buffer text carries no line breaks.
  EXPECT_EQ(u.Text(kMessageBuffer)->find('\n'), std::string::npos);
}

TEST_F(Tp20ConsoleTest, TransfersAreCopiedAndOnePendsAtATime) {
  // Without a running worker the set-up is refused with a box instead of being queued.
  EXPECT_EQ(console_.OnButton(kSetupChannel).boxes.at(0).caption, "Device not Connect");
  g_ProtocolRunning.store(1);
  console_.OnButton(kSetupChannel);
  console_.OnButton(kSendMulti);  // ignored: the set-up still waits
  // Only the set-up is pending; the multi-frame send pressed after it left the flag at 1 and did
  // not replace the transfer.
  ASSERT_EQ(g_MultiFrameSendPending.load(), 1);
  EXPECT_TRUE(console_.setupChannel);
  EXPECT_FALSE(g_CanLongTransfer.withLongBuffer);
  EXPECT_EQ(g_CanLongTransfer.firstFrameBlock, 0x23);
  // The set-up transfer has no long buffer and starts with a frame on 0x200.
  EXPECT_EQ(CanFrameImage::Decode(g_CanLongTransfer.firstFrame.data()).Identifier(), 0x200u);

  g_MultiFrameSendPending.store(0);  // the worker took it
  console_.OnButton(kSendMulti);
  // Editing the buffer after the press must not change the transfer, which already holds its own
  // copy.
  console_.OnTextChanged(kMessageBuffer, "01");
  EXPECT_FALSE(console_.setupChannel);
  EXPECT_TRUE(g_CanLongTransfer.withLongBuffer);
  EXPECT_EQ(g_CanLongTransfer.firstFrameBlock, 0x22);
  EXPECT_EQ(g_CanLongTransfer.bufferBytes, 256);
  EXPECT_EQ(g_CanLongTransfer.buffer[1], 0x07) << "copied at the press";
  // 234 is the same value as the default CCF_DL.
  EXPECT_EQ(g_CanLongTransfer.remainingCount, 234);
}

TEST_F(Tp20ConsoleTest, TesterPresentRunsOnlyWithARun) {
  // Starting a run arms the timer at the default period of 800 ms.
  console_.OnRunStarting();
  EXPECT_EQ(timers_.Period(kTp20TesterPresentTimerId), 800);
  // A tick before the worker runs queues nothing.
  console_.OnTimer(kTp20TesterPresentTimerId);
  EXPECT_EQ(g_SendFrameRequest.load(), 0);
  g_ProtocolRunning.store(1);
  console_.OnTimer(kTp20TesterPresentTimerId);
  ASSERT_EQ(g_SendFrameRequest.load(), 1);
  // The queued frame starts four bytes into the transmit packet; it is a one-byte 0xA3 channel
  // test on 0x32E.
  const CanFrameImage sent = CanFrameImage::Decode(g_TxFramePacket + 4);
  EXPECT_EQ(sent.Identifier(), 0x32Eu);
  EXPECT_EQ(DataOf(sent), Bytes{0xA3});
  console_.OnTextChanged(kTesterTimer, "250");
  EXPECT_EQ(timers_.Period(kTp20TesterPresentTimerId), 250) << "a new period applies at once";
  // A period of 1 is stored as typed, but the timer itself never runs faster than
  // kMinTesterPresentPeriodMs.
  console_.OnTextChanged(kTesterTimer, "1");  // on the way to 100
  EXPECT_EQ(console_.testerPresentPeriod, 1);
  EXPECT_EQ(timers_.Period(kTp20TesterPresentTimerId), kMinTesterPresentPeriodMs);
  console_.OnClicked(kTesterEnable, false);
  EXPECT_FALSE(timers_.IsRunning(kTp20TesterPresentTimerId));
  console_.OnClicked(kTesterEnable, true);
  EXPECT_TRUE(timers_.IsRunning(kTp20TesterPresentTimerId));
  console_.StopTimers();
  EXPECT_FALSE(timers_.IsRunning(kTp20TesterPresentTimerId));
  // With the run flag cleared, ticking the enable box does not start the timer.
  g_ProtocolRunning.store(0);
  console_.OnClicked(kTesterEnable, true);
  EXPECT_FALSE(timers_.IsRunning(kTp20TesterPresentTimerId)) << "no timer while stopped";
}

// Tp20AnswerTo works on raw event bytes and the answers table alone and gives no value when a
// frame needs no reply.
TEST(Tp20Answers, WhichReceivedFramesAreAnswered) {
  FakeConsoleTimers timers;
  Tp20Console console(timers);
  const Tp20Answers& a = console.answers;
  const auto standard = [](uint16_t id, Bytes data) {
    return Received(CanFrameImage::Standard(id, static_cast<uint8_t>(data.size()), data.data()));
  };
  const uint8_t setup[] = {0x1F, 0xC0, 0x00, 0x10, 0x00, 0x03, 0x01};
  // A record that is zero except for byte 3 is the error-report case, which must get no answer.
  emu::EventRecord error{};
  error[3] = 0x30;
  // Bytes the DLC does not cover were not received: a stale 0xC0 or 0xA0 there asks for nothing.
  const auto shortened = [](uint16_t id, Bytes data, uint8_t dlc) {
    CanFrameImage f = CanFrameImage::Standard(id, static_cast<uint8_t>(data.size()), data.data());
    // The DLC is lowered after the frame is built, so the dropped bytes stay in the image past the
    // DLC.
    SetFrameDlc(f, dlc);
    return Received(f);
  };
  struct Case {
    const char* name;
    emu::EventRecord event;
    const CanFrameImage* answer;
  } cases[] = {
      {"set-up", standard(0x200, {0x1F, 0xC0, 0x00, 0x10, 0x00, 0x03, 0x01}), &a.setupResponse},
      {"set-up for another ECU", standard(0x200, {0x01, 0xC0, 0x00, 0x10, 0x00, 0x03, 0x01}), nullptr},
      {"set-up response on 0x200", standard(0x200, {0x1F, 0xD0, 0x00, 0x03, 0x2E, 0x03, 0x01}), nullptr},
      {"set-up of one byte", shortened(0x200, {0x1F, 0xC0}, 1), nullptr},
      {"empty frame on 0x32E", shortened(0x32E, {0xA0}, 0), nullptr},
      {"parameters", standard(0x32E, {0xA0, 0x0F, 0x8A, 0xFF, 0x32, 0xFF}), &a.parametersResponse},
      {"channel test", standard(0x32E, {0xA3}), &a.parametersResponse},
      {"parameters response", standard(0x32E, {0xA1, 0x0F}), nullptr},
      {"data", standard(0x32E, {0x10, 0x00, 0x02, 0x1A, 0x9B}), nullptr},
      {"A0 on another identifier", standard(0x300, {0xA0}), nullptr},
      {"extended", Received(CanFrameImage::Extended(0x200u << 18, 7, setup)), nullptr},
      {"error report", error, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Presence is compared first, then the full encoded bytes, so a wrong answer frame fails as
    // well as a missing one.
    const std::optional<CanFrameImage> answer = Tp20AnswerTo(c.event.data(), a);
    ASSERT_EQ(answer.has_value(), c.answer != nullptr);
    if (c.answer) {
      EXPECT_EQ(answer->Bytes(), c.answer->Bytes());
    }
  }
}

// ---- On the emulated board (a silent bus: every reply is scripted) ------------------------------

class Tp20BoardTest : public CanBoardFixture {
 protected:
  // The shown tests recognise a transmitted answer by these two leading bytes in a 20-byte packet;
  // the frame itself follows from offset 4.
  static bool IsAnswer(const Packet& p) { return p.size() == 20 && p[0] == 0x54 && p[1] == 0x1F; }
  FakeConsoleTimers timers_;
  Tp20Console console_{timers_};
};

TEST_F(Tp20BoardTest, DefaultDownloadPacketForPacketAsTesterAndAsEcu) {
  // R builds a register write and T a block write; the expected sequence is compared packet for
  // packet and in order.
  constexpr auto R = RegisterWritePacket;
  constexpr auto T = BlockWritePacket;
  const PacketBytes zero{0, 0, 0, 0};
  const PacketBytes ones{0xFF, 0xFF, 0xFF, 0xFF};
  const PacketBytes mask{0xE8, 0xFF, 0, 0};
  // 0x32E, DLC 6, A0 0F 8A FF 32 FF in both roles.
  const PacketBytes connection{0xB8, 0x0C, 0, 0, 0x06, 0, 0xA0, 0x0F, 0x8A, 0xFF, 0x32, 0xFF, 0, 0, 0, 0};
  struct Case {
    bool ecu;
    PacketBytes f0, f1;  // tester: 300, 21F; ECU: 32E, 200
    PacketBytes ack;     // B0 from the role's own identifier
  } cases[] = {
      {false, {0x00, 0x60, 0, 0}, {0xE0, 0x43, 0, 0}, {0xB8, 0x0C, 0, 0, 0x01, 0, 0xB0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {true, {0xC0, 0x65, 0, 0}, {0x00, 0x40, 0, 0}, {0x00, 0x0C, 0, 0, 0x01, 0, 0xB0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ecu ? "ECU" : "tester");
    // The log is cleared after the defaults load, so only the download itself is compared.
    console_.LoadDefaultSettings(c.ecu);
    board().ClearLog();
    // Only the two filter words and the acknowledgement frame differ between the roles; every
    // other packet is the same for tester and ECU.
    const std::vector<PacketBytes> expected = {
        R(0x17, 0xFC), R(0x3B, 0x00), R(0x05, 0x00), R(0x01, 0x95),
        R(0x12, 0x03), R(0x13, 0x00), R(0x1A, 0xC1), R(0x1B, 0xFC), R(0x1C, 0x05),
        R(0x1D, 0x03), R(0x1E, 0x00), R(0x1F, 0xF0), R(0x20, 0xFF), R(0x21, 0xFF), R(0x22, 0xFF),
        R(0x28, 0x3F), R(0x29, 0x83),
        R(0x64, 20), R(0x65, 50), R(0x66, 20),
        T(0x09, mask), T(0x0A, mask), T(0x0B, mask),
        T(0x0C, c.f0), T(0x0D, c.f1),
        T(0x0E, zero), T(0x0F, zero), T(0x10, zero), T(0x11, zero), T(0x12, zero), T(0x13, zero),
        T(0x1C, ones), T(0x1D, ones),
        T(0x29, {0x01, 0x0F, 0x3A, 0x00}), T(0x24, connection), T(0x25, c.ack)};
    // A return of 1 means every write of the download succeeded.
    ASSERT_EQ(console_.WriteTP20Registers(), 1);
    EXPECT_EQ(board().WrittenPackets(), expected);
  }
}

TEST_F(Tp20BoardTest, WorkerAnswersSetUpAndParametersButNotTheirResponses) {
  // The worker is started with reads held, so all four queued records are in place before it reads
  // any.
  StartHeld(console_.Worker());
  const auto frame = [](uint16_t id, Bytes data) {
    return Received(CanFrameImage::Standard(id, static_cast<uint8_t>(data.size()), data.data()));
  };
  // Set-up, parameters response, parameters and channel test: three answers are expected, since
  // the parameters response gets none.
  board().QueueEventRecords({frame(0x200, {0x1F, 0xC0, 0x00, 0x10, 0x00, 0x03, 0x01}), frame(0x32E, {0xA1, 0x0F}),
                             frame(0x32E, {0xA0, 0x0F, 0x8A, 0xFF, 0x32, 0xFF}), frame(0x32E, {0xA3})});
  board().HoldReads(false);
  ASSERT_TRUE(board().WaitForWrite([](const Packet& p) { return IsAnswer(p); }, kWaitMs));
  // Waiting for the first answer alone could stop the worker before the later frames are handled,
  // so two more passes run first.
  LetPassesRun(2);
  StopWorker();

  std::vector<Packet> answers;
  for (const Packet& p : board().WrittenPackets()) {
    // The first four bytes are dropped so the rest compares directly with the answers' own frame
    // bytes.
    if (IsAnswer(p)) answers.emplace_back(p.begin() + 4, p.end());
  }
  const auto setup = console_.answers.setupResponse.Bytes();
  const auto parameters = console_.answers.parametersResponse.Bytes();
  EXPECT_EQ(answers, (std::vector<Packet>{Packet(setup.begin(), setup.end()), Packet(parameters.begin(), parameters.end()),
                                          Packet(parameters.begin(), parameters.end())}));
  EXPECT_EQ(g_TraceCount.load(), 4) << "every received frame is logged; the answers are not";
}

TEST_F(Tp20BoardTest, AFailedAnswerEndsTheRunAndKeepsTheRestOut) {
  StartHeld(console_.Worker());
  const uint8_t setup[] = {0x1F, 0xC0, 0x00, 0x10, 0x00, 0x03, 0x01};
  const uint8_t other[] = {0x55};
  board().QueueEventRecords({Received(CanFrameImage::Standard(0x200, 7, setup)),
                             Received(CanFrameImage::Standard(0x300, 1, other))});
  // The second frame on 0x300 is queued after the set-up so the test can show the run ends before
  // reaching it.
  board().FailWrite(1, emu::FaultKind::kFailAtOnce);  // the answer, right after this reply
  board().HoldReads(false);
  WaitForWorkerEnd();
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  // Neither frame is logged: the run ended on the failed answer before the set-up frame's trace
  // row and before the second frame was read.
  EXPECT_EQ(g_TraceCount.load(), 0);
  ASSERT_FALSE(boxes_->Texts().empty());
  EXPECT_EQ(boxes_->Texts().back(), "Device Error! write FF txbuff");
}

TEST_F(Tp20BoardTest, ChannelSetUpWritesOnlyTheSetUpFrame) {
  StartHeld(console_.Worker());
  // The set-up is pressed while reads are still held, so the first thing the worker writes is the
  // set-up frame.
  console_.OnBnClickedSetupChannel();
  board().HoldReads(false);
  // 0x23 matches the first-frame block that the set-up transfer carries.
  ASSERT_TRUE(board().WaitForWrite([](const Packet& p) { return p.size() == 20 && p[0] == 0x54 && p[1] == 0x23; },
                                   kWaitMs));
  LetPassesRun(2);
  StopWorker();
  // The set-up must produce no packets of these two other kinds.
  EXPECT_EQ(Count([](const Packet& p) { return !p.empty() && p[0] == 0x57; }), 0u);
  EXPECT_EQ(Count([](const Packet& p) { return p.size() >= 2 && p[0] == 0x52 && p[1] == 0x2B; }), 0u);
  ASSERT_GE(g_TraceCount.load(), 1);
  // The worker logs the set-up frame it sent as the first trace row, with direction 0 for a frame
  // that was sent.
  EXPECT_EQ(CanFrameImage::Decode(Row(0).data).Identifier(), 0x200u);
  EXPECT_EQ(Row(0).direction, 0);
}

}  // namespace
}  // namespace vq::test
