// The ISO 9141 user-mode console without a window: frames with each checksum option, the
// frame-check and frame-length bits, its two timers (all stopped on Stop, whatever the boxes say
// by then) and its download.
#include <gtest/gtest.h>

#include "consoles/serial/user_mode_console.h"
#include "consoles/serial/kline_worker.h"
#include "tests/consoles/serial/uart_consoles_fixture.h"
#include "tests/support/board_packets.h"

namespace vq {
namespace {

using test::Bytes;
using namespace user_mode_ids;

// Uses the same mailbox fixture as the SCI test, with a fresh console and fake timers for each
// test.
class UserModeConsoleTest : public test::MailboxTest {
 protected:
  FakeConsoleTimers timers;
  UserModeConsole console{timers};
};

// Cases run in order on one console, and each sets both checksum controls. The byte sum
// 0x68+0x6A+0xF1+0x01+0x00 is 0x1C4, kept as 0xC4, and its two's complement is 0x100 - 0xC4 =
// 0x3C. The tester frame sums to 0x201, giving 0x01 and 0xFF. With CHKSUM off neither frame gets a
// checksum byte, and both show "-".
TEST_F(UserModeConsoleTest, FramesWithEachChecksumOption) {
  const struct {
    const char* name;
    bool chksum;
    int chkmod;
    Bytes data, tester;
    const char* cs;
    const char* testerCs;
  } cases[] = {
      {"byte sum", true, 0, {0x68, 0x6A, 0xF1, 0x01, 0x00, 0xC4}, {0x68, 0x6A, 0xF1, 0x3E, 0x01}, "C4", "01"},
      {"two's complement", true, 1, {0x68, 0x6A, 0xF1, 0x01, 0x00, 0x3C}, {0x68, 0x6A, 0xF1, 0x3E, 0xFF}, "3C", "FF"},
      {"no checksum byte", false, 1, {0x68, 0x6A, 0xF1, 0x01, 0x00}, {0x68, 0x6A, 0xF1, 0x3E}, "-", "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UiUpdate update = console.OnClicked(kChksum, c.chksum);
    update.Append(console.OnSelectionChanged(kChkmod, c.chkmod));
    EXPECT_EQ(update.Text(kChecksum), c.cs);
    EXPECT_EQ(update.Text(kTesterChecksum), c.testerCs);
    EXPECT_EQ(console.DataFrame(), c.data);
    EXPECT_EQ(console.TesterFrame(), c.tester);
  }
}

TEST_F(UserModeConsoleTest, EachBitControlEditsItsRegisterField) {
  const struct {
    int id;
    bool check;  // else a combo selection
    int value;
    uint8_t KLineRegisterImage::*field;  // nullptr: CONB
    uint8_t expected;
  } cases[] = {
      {kRxByteCheck, true, 1, &KLineRegisterImage::ufrmv, 0x88},
      {kTxByteCheck, true, 1, &KLineRegisterImage::ufrmv, 0x48},
      {kReverseCheck, true, 1, &KLineRegisterImage::ufrmv, 0x28},
      {kLastByteCheck, true, 1, &KLineRegisterImage::ufrmv, 0x18},
      {kChksum, true, 0, &KLineRegisterImage::ufrmv, 0x00},
      {kOffset, false, 5, &KLineRegisterImage::ufrmv, 0x0D},
      {kOffset, false, 8, &KLineRegisterImage::ufrmv, 0x08},  // no such item: unchanged
      {kFrameLength, true, 1, &KLineRegisterImage::uflencon, 0x80},
      {kLrr, false, 7, &KLineRegisterImage::uflencon, 0x70},
      {kChkmod, false, 1, &KLineRegisterImage::uflencon, 0x08},
      {kLenp, false, 3, &KLineRegisterImage::uflencon, 0x03},
      {kRlen, false, 5, nullptr, 0xFD},
      {kNkw2, false, 0, nullptr, 0xEB},
      {kEnkw2, false, 0, nullptr, 0xDB},
  };
  // Every case starts from the defaults, so each expected value is the default register with only
  // that control's change. From UFRMV 0x08, RX, TX, reverse and last byte check add 0x80, 0x40,
  // 0x20 and 0x10. CHKSUM off clears 0x08, and offset 5 fills the low bits to make 0x0D.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    console.LoadDefaultSettings();  // UFRMV 0x08, UFLENCON 0x00, CONB 0xFB
    if (c.check) {
      console.OnClicked(c.id, c.value != 0);
    } else {
      console.OnSelectionChanged(c.id, c.value);
    }
    EXPECT_EQ(c.field ? console.image.*c.field : console.image.conb(), c.expected);
  }
  console.LoadDefaultSettings();
  // Both fields take their value from the typed hex text, so "5A" becomes 0x5A.
  console.OnTextChanged(kUfland, "5A");
  console.OnTextChanged(kUserKw, "8F");
  EXPECT_EQ(console.image.ufland, 0x5A);
  EXPECT_EQ(console.image.userKw(), 0x8F);
  const UiUpdate shown = console.UpdateControls();
  // The first show: K1 with the L line on (CONB 0xFB), which the disabled ENL box tells.
  EXPECT_EQ(shown.Checked(kline_ids::kBusK1), true);
  EXPECT_EQ(shown.Checked(kline_ids::kBusKL), false);
  EXPECT_EQ(shown.Checked(kEnlBox), true);
  EXPECT_EQ(shown.Checked(kChksum), true);
  // From the default CONB 0xFB, the RLEN combo shows item 3 and NKW2 shows item 1.
  EXPECT_EQ(shown.Selection(kRlen), 3);
  EXPECT_EQ(shown.Selection(kNkw2), 1);
  EXPECT_EQ(shown.Text(kUfland), "5A");
}

TEST_F(UserModeConsoleTest, SendAndSendWithInitQueueTheFrameAndArmTheTesterPresent) {
  console.OnBnClickedSend();
  // The data count 0x0006 is the five bytes plus the C4 checksum, and the length 8 adds the two
  // count bytes. The Send also arms the tester-present timer at 3000 ms.
  EXPECT_EQ(Queued(), (Bytes{0x57, 0x3F, 0x08, 0x00, 0x06, 0x00, 0x68, 0x6A, 0xF1, 0x01, 0x00, 0xC4}));
  EXPECT_EQ(timers.Period(kUserTesterPresentTimerId), 3000);
  EXPECT_TRUE(console.TesterArmed());
  // A Send while the frame waits does nothing, not even restart a timer.
  console.OnBnClickedSendWithInit();
  // Byte 5 is still the first Send's 0x00, so the waiting packet was not replaced.
  EXPECT_EQ(Queued()[5], 0x00);
  EXPECT_EQ(timers.SetCount(kUserTesterPresentTimerId), 1);
  WorkerTakes();
  console.OnBnClickedSendWithInit();
  EXPECT_EQ(Queued()[4], 0x06);
  // Once the worker has taken the first frame, Send with Init queues the same six bytes with 0x20
  // in the count's high byte. It also sets the tester timer a second time.
  EXPECT_EQ(Queued()[5], 0x20) << "header 0x2006: slow initialisation";
  EXPECT_EQ(timers.SetCount(kUserTesterPresentTimerId), 2);
  WorkerTakes();
  // A tester-present tick queues the tester frame: four bytes and their 0x01 checksum, count 5,
  // length 7.
  console.OnTimer(kUserTesterPresentTimerId);
  EXPECT_EQ(Queued(), (Bytes{0x57, 0x3F, 0x07, 0x00, 0x05, 0x00, 0x68, 0x6A, 0xF1, 0x3E, 0x01}));
}

TEST_F(UserModeConsoleTest, EveryTimerStopsOnStopWhateverTheBoxesSayNow) {
  // A Send with Loop checked starts the loop timer. Unchecking Loop and Tester Enable afterwards
  // leaves both timers running.
  console.OnClicked(kLoop, true);
  console.OnBnClickedSend();
  EXPECT_TRUE(timers.IsRunning(kUserLoopTimerId));
  console.OnClicked(kLoop, false);  // unchecked while timer 2 runs
  WorkerTakes();
  console.OnBnClickedSend();        // arms the tester present too
  console.OnClicked(kTesterEnable, false);
  ASSERT_TRUE(timers.IsRunning(kUserLoopTimerId));
  ASSERT_TRUE(timers.IsRunning(kUserTesterPresentTimerId));
  // StopTimers stops both timers and disarms the tester present, whatever the boxes say.
  console.StopTimers();
  EXPECT_FALSE(timers.IsRunning(kUserLoopTimerId));
  EXPECT_FALSE(timers.IsRunning(kUserTesterPresentTimerId));
  EXPECT_FALSE(console.TesterArmed());
  // A tick that still arrives after the run ended queues nothing.
  WorkerTakes();
  // With the run flag cleared, a late tick of either timer queues nothing.
  g_ProtocolRunning = 0;
  console.OnTimer(kUserLoopTimerId);
  console.OnTimer(kUserTesterPresentTimerId);
  EXPECT_TRUE(Queued().empty());
}

TEST_F(UserModeConsoleTest, EntryLimitsAndPeriods) {
  // 600 hex digits are 300 bytes. The first 255 are kept, with one box, and the length is shown as
  // 255.
  UiUpdate update = console.OnTextChanged(kData, std::string(600, 'A'));
  EXPECT_EQ(console.data.size(), 255u);
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"Frame Data Length <256!"});
  EXPECT_EQ(update.Text(kDlc), "255");
  // 34 digits give 17 bytes of 0x33, clipped to 16. Their byte sum, 16 × 0x33 = 0x330, is shown as
  // checksum 30.
  update = console.OnTextChanged(kTesterData, std::string(17 * 2, '3'));
  EXPECT_EQ(console.testerBytes.size(), 16u);
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"Tester Present Frame Data length < 16"});
  EXPECT_EQ(update.Text(kTesterChecksum), "30");
  // A loop period under 1 ms is raised to 1, and a box is raised.
  update = console.OnTextChanged(kLoopPeriod, "0");
  EXPECT_EQ(console.loopPeriodMs, 1);
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"Minimum: 1ms!"});
  // The tester-present period has no range check; a 0 never makes a timer that ticks unpaused.
  console.OnTextChanged(kTesterPeriod, "0");
  EXPECT_EQ(console.testerPeriodMs, 0);
  // The stored 0 becomes a 1 ms period only when the timer is set.
  console.OnBnClickedSend();
  EXPECT_EQ(timers.Period(kUserTesterPresentTimerId), 1);
}

class UserModeDownload : public test::BoardTest {};

TEST_F(UserModeDownload, TheModelSequenceWithoutTheIso14230Blocks) {
  FakeConsoleTimers timers;
  UserModeConsole console{timers};
  ASSERT_EQ(console.WriteUserRegisters(), 1);
  constexpr auto R = test::RegisterWritePacket;
  constexpr auto T = test::BlockWritePacket;
  // The download matches the fixture's Iso14230DefaultDownloadPackets up to and including block
  // 2B, without the 2C and 2D blocks. The whole log is compared.
  const std::vector<Bytes> expected{
      R(0x17, 0x00), R(0x3B, 0xFF), R(0x05, 0x00), R(0x01, 0x95),
      R(0x42, 5), R(0x44, 55), R(0x45, 10), R(0x46, 20), R(0x48, 2),
      R(0x39, 0x00), R(0x3C, 0x00),
      R(0x2D, 0x00), R(0x2E, 0x08), R(0x2F, 0x00), R(0x30, 0xFF),
      R(0x32, 25), R(0x33, 25), R(0x34, 0x33),
      R(0x36, 0x00), R(0x37, 0x00), R(0x35, 0x00),
      T(0x2A, {0xEF, 0x00}),
      T(0x2B, {0xFB, 50, 0x05, 100, 0x05, 0x64, 0x00, 50, 30, 0x00}),
  };
  EXPECT_EQ(emu::Board().WrittenPackets(), expected);
  // The download sets the slow-init address to 0x33 and leaves the start mode at 0x83.
  EXPECT_EQ(g_SlowInitAddress.load(), 0x33);
  EXPECT_EQ(console.StartMode(), 0x83);
}

}  // namespace
}  // namespace vq
