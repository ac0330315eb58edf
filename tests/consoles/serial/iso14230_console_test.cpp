// The ISO 14230 console without a window: its frames, its header rules, its entry fields and its
// two timers. The mailbox is watched directly (no worker takes the packet here).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "consoles/serial/iso14230_console.h"
#include "consoles/serial/kline_frame.h"
#include "device/usb_link.h"
#include "tests/consoles/serial/uart_consoles_fixture.h"

namespace vq {
namespace {

using test::Bytes;
using test::Range;
using test::Sum;

// Concatenates the parts in order, so an expected frame can be written as its header bytes
// followed by a shared data block.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Appends the low byte of the byte sum as the last byte. For example, C1+33+F1+81 = 0x266, so the
// checksum is 66, the last byte of the "defaults" case below.
Bytes WithSum(Bytes body) {
  body.push_back(Sum(body));
  return body;
}

// ---- The frame builder -------------------------------------------------------------------------
TEST(Iso14230FrameBuilder, FramesByTypeFlagAndLength) {
  // 63 and 64 bytes sit on each side of the largest length the format byte's low six bits can
  // hold, and 100 bytes needs the extra length byte.
  const Bytes hundred = Range(100);
  const Bytes sixtyFour = Range(64);
  const Bytes sixtyThree = Range(63);
  const struct {
    const char* name;
    uint8_t type;
    bool flag;
    Bytes data;
    Bytes expected;
  } cases[] = {
      {"defaults", 3, false, {0x81}, {0xC1, 0x33, 0xF1, 0x81, 0x66}},
      {"type 0, 3 bytes", 0, false, {0x10, 0x20, 0x30}, {0x03, 0x10, 0x20, 0x30, 0x63}},
      {"type 0 with the length byte", 0, true, {0x10}, {0x00, 0x01, 0x10, 0x11}},
      {"type 2, 2 bytes", 2, false, {0x1A, 0x90}, {0x82, 0x33, 0xF1, 0x1A, 0x90, WithSum({0x82, 0x33, 0xF1, 0x1A, 0x90}).back()}},
      {"type 2, length byte, 100 bytes", 2, true, hundred, WithSum(Join({{0x80, 0x33, 0xF1, 0x64}, hundred}))},
      {"63 bytes fit the format byte", 3, false, sixtyThree, WithSum(Join({{0xFF, 0x33, 0xF1}, sixtyThree}))},
      {"64 bytes need the length byte", 3, false, sixtyFour, WithSum(Join({{0xC0, 0x33, 0xF1, 0x40}, sixtyFour}))},
      {"CARB never has the length byte", 1, true, {0x01, 0x00}, {0x68, 0x33, 0xF1, 0x01, 0x00, 0x8D}},
  };
  // Each case derives the format byte first, so the builder is checked together with the format
  // rules. Type 3 with 63 bytes gives 0xC0|0x3F = 0xFF, while 64 bytes gives 0xC0 followed by a
  // length byte of 0x40. Type 0 drops the target and source bytes, and CARB (type 1) keeps 0x68
  // even with the flag set.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Iso14230Frame frame;
    frame.frameType = c.type;
    frame.additionalLengthFlag = c.flag;
    frame.data = c.data;
    frame.format = Iso14230FormatByte(c.type, c.flag, c.data.size());
    EXPECT_EQ(Iso14230FrameBytes(frame), c.expected);
  }
}

TEST(Iso14230FrameBuilder, PacketsForTheFrameFifo) {
  // The length word is the frame size plus 2 (5 gives 7). Byte 4 holds the low byte of the 12-bit
  // frame count, and the second argument goes into bits 12-14, so 1 turns byte 5 into 0x10.
  EXPECT_EQ(UartFramePacket({0xC1, 0x33, 0xF1, 0x81, 0x66}, 0),
            (Bytes{0x57, 0x3F, 0x07, 0x00, 0x05, 0x00, 0xC1, 0x33, 0xF1, 0x81, 0x66}));
  EXPECT_EQ(UartFramePacket({0xC1, 0x33, 0xF1, 0x81, 0x66}, 1),
            (Bytes{0x57, 0x3F, 0x07, 0x00, 0x05, 0x10, 0xC1, 0x33, 0xF1, 0x81, 0x66}));
  // A 105-byte frame: length word 107, header count 105 (0x069).
  const Bytes frame(105, 0xAA);
  const Bytes packet = UartFramePacket(frame, 0);
  EXPECT_EQ(Bytes(packet.begin(), packet.begin() + 6), (Bytes{0x57, 0x3F, 107, 0x00, 105, 0x00}));
  EXPECT_EQ(packet.size(), 111u);
}

TEST(TesterPresentFrame, DefaultAndEmpty) {
  // The default tester present sums C1+33+F1+3E = 0x223, which gives the checksum 23. With no
  // bytes left, the frame is a single checksum byte of 0x00, and Length counts that byte.
  TesterPresentFrame tp;
  EXPECT_EQ(tp.FrameBytes(), (Bytes{0xC1, 0x33, 0xF1, 0x3E, 0x23}));
  EXPECT_EQ(tp.Length(), 5u);
  tp.bytes.clear();
  EXPECT_EQ(tp.FrameBytes(), Bytes{0x00});
  EXPECT_EQ(tp.Length(), 1u);
}

// ---- The console -----------------------------------------------------------------------------
class Iso14230ConsoleTest : public test::MailboxTest {
 protected:
  // Records each timer that is set or killed, with its period, so the tests can check the timers
  // without a window.
  FakeConsoleTimers timers;
  // Declared after timers so that the object it is given exists first, because members are
  // constructed in declaration order.
  Iso14230Console console{timers};
};

TEST_F(Iso14230ConsoleTest, DefaultSendAndSendWithInitialization) {
  EXPECT_TRUE(console.OnBnClickedSend().Empty());
  EXPECT_EQ(Queued(), (Bytes{0x57, 0x3F, 0x07, 0x00, 0x05, 0x00, 0xC1, 0x33, 0xF1, 0x81, 0x66}));
  // Empties the mailbox. Without this the next send would be dropped, because a send is skipped
  // while a frame still waits.
  WorkerTakes();
  const UiUpdate update = console.OnBnClickedSendWithInit();
  EXPECT_EQ(Queued(), (Bytes{0x57, 0x3F, 0x07, 0x00, 0x05, 0x10, 0xC1, 0x33, 0xF1, 0x81, 0x66}));
  EXPECT_EQ(update.Enabled(1010), false);  // tester-present Enable off until Stop
  // The loop box (1021) starts unchecked, so Send with Initialization arms only the tester-present
  // timer.
  EXPECT_TRUE(timers.IsRunning(kIso14230TesterPresentTimerId));
  EXPECT_FALSE(timers.IsRunning(kLoopTimerId));
}

// Send with Initialization carries the chosen init type in the header's bits 12-14; plain Send
// always carries none.
TEST_F(Iso14230ConsoleTest, InitTypeGoesIntoTheHeaderOfSendWithInitializationOnly) {
  const struct {
    int index;
    uint8_t headerHigh;
  } cases[] = {{0, 0x00}, {1, 0x10}, {2, 0x20}, {3, 0x30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    console.OnSelectionChanged(1031, c.index);
    console.OnBnClickedSendWithInit();
    EXPECT_EQ(Queued()[5], c.headerHigh);
    WorkerTakes();
    console.OnBnClickedSend();
    EXPECT_EQ(Queued()[5], 0x00);
    WorkerTakes();
  }
}

TEST_F(Iso14230ConsoleTest, SendWithoutAWorkerIsRefused) {
  // With no worker running, both buttons return one message box and queue nothing.
  g_ProtocolRunning = 0;
  for (const UiUpdate& update : {console.OnBnClickedSend(), console.OnBnClickedSendWithInit()}) {
    ASSERT_EQ(update.boxes.size(), 1u);
    EXPECT_EQ(update.boxes[0].text, iso14230_texts::kPlugIn);
    EXPECT_EQ(update.boxes[0].caption, "Device not Connect");
    EXPECT_EQ(update.boxes[0].flags, kMbOk | kMbIconExclamation);
  }
  EXPECT_EQ(g_SendFrameRequest.load(), 0);
  // A refused send does not arm the tester-present timer either.
  EXPECT_FALSE(timers.IsRunning(kIso14230TesterPresentTimerId));
}

TEST_F(Iso14230ConsoleTest, SecondSendWhileAFrameWaitsDoesNothing) {
  console.OnBnClickedSend();
  const Bytes first = Queued();
  // Changing the data while the first frame waits must not replace the queued packet.
  console.OnTextChanged(1060, "3E");
  console.OnBnClickedSend();
  EXPECT_EQ(Queued(), first);
  // The dropped second press does not restart the timer, so it counts one set.
  EXPECT_EQ(timers.SetCount(kIso14230TesterPresentTimerId), 1);
}

TEST_F(Iso14230ConsoleTest, EverySendRestartsTheTesterPresentPeriod) {
  console.OnBnClickedSend();
  // The 3000 ms default is the period shown in the 1012 edit.
  EXPECT_EQ(timers.Period(kIso14230TesterPresentTimerId), 3000);
  EXPECT_TRUE(console.TesterArmed());
  WorkerTakes();
  console.OnBnClickedSend();
  // Each accepted Send sets the timer again, which restarts its period.
  EXPECT_EQ(timers.SetCount(kIso14230TesterPresentTimerId), 2);

  // With the loop on, Send runs the loop timer instead and the tester present stops.
  WorkerTakes();
  // Checking 1021 switches Send to the loop timer, whose 100 ms default matches the 1025 edit.
  console.OnClicked(1021, true);
  console.OnBnClickedSend();
  EXPECT_FALSE(timers.IsRunning(kIso14230TesterPresentTimerId));
  EXPECT_FALSE(console.TesterArmed());
  EXPECT_EQ(timers.Period(kLoopTimerId), 100);
}

TEST_F(Iso14230ConsoleTest, TimerTicksQueueOnlyIntoAFreeMailboxWhileAWorkerRuns) {
  // A tester-present tick queues the tester frame, so byte 9 (the first data byte after the 6
  // packet bytes and three header bytes) is 3E.
  console.OnTimer(kIso14230TesterPresentTimerId);
  EXPECT_EQ(Queued(), (Bytes{0x57, 0x3F, 0x07, 0x00, 0x05, 0x00, 0xC1, 0x33, 0xF1, 0x3E, 0x23}));
  console.OnTimer(kLoopTimerId);  // a frame waits: skipped
  EXPECT_EQ(Queued()[9], 0x3E);
  WorkerTakes();
  console.OnTimer(kLoopTimerId);
  // Once the mailbox is free, a loop tick queues the data frame, whose first data byte is 0x81.
  EXPECT_EQ(Queued()[9], 0x81);

  WorkerTakes();
  g_ProtocolRunning = 0;  // the worker ended by itself
  console.OnTimer(kIso14230TesterPresentTimerId);
  console.OnTimer(kLoopTimerId);
  EXPECT_EQ(g_SendFrameRequest.load(), 0);
}

TEST_F(Iso14230ConsoleTest, StopTimersKillsBothAndGivesEnableBack) {
  // Both timers are running here: the loop timer from Send with the loop checked, then the
  // tester-present timer from Send with Initialization.
  console.OnClicked(1021, true);
  console.OnBnClickedSend();
  WorkerTakes();
  console.OnBnClickedSendWithInit();
  const UiUpdate update = console.StopTimers();
  EXPECT_FALSE(timers.IsRunning(kIso14230TesterPresentTimerId));
  EXPECT_FALSE(timers.IsRunning(kLoopTimerId));
  EXPECT_FALSE(console.TesterArmed());
  EXPECT_EQ(update.Enabled(1010), true);
}

TEST_F(Iso14230ConsoleTest, HeaderControlsFollowTheFrameType) {
  // Type 0 carries no addresses. Target, source and format are disabled, and the format shows 01
  // (the length of the single data byte). The checksum is 01+81 = 82.
  UiUpdate update = console.OnSelectionChanged(1032, 0);
  EXPECT_EQ(update.Text(1056), "-");
  EXPECT_EQ(update.Enabled(1056), false);
  EXPECT_EQ(update.Enabled(1058), false);
  EXPECT_EQ(update.Enabled(1061), false);
  EXPECT_EQ(update.Text(1061), "01");
  EXPECT_EQ(update.Text(1062), "82");
  // Without addresses the target and source edits change nothing.
  console.OnTextChanged(1056, "10");
  // The target keeps its earlier 0x33 while the frame type has no addresses.
  EXPECT_EQ(console.frame.target, 0x33);

  // Checks the length-byte box (1023) before switching to CARB, to show that the flag survives the
  // switch.
  console.OnClicked(1023, true);
  update = console.OnSelectionChanged(1032, 1);  // CARB
  EXPECT_EQ(update.Enabled(1061), true);
  EXPECT_EQ(update.Checked(1023), false);
  EXPECT_EQ(update.Enabled(1023), false);
  EXPECT_EQ(update.Text(1061), "68");
  EXPECT_TRUE(console.frame.additionalLengthFlag);  // kept for the other types

  // Type 2 re-checks the stored flag. With the length byte in use, the format is 0x80 with a zero
  // length field.
  update = console.OnSelectionChanged(1032, 2);
  EXPECT_EQ(update.Checked(1023), true);
  EXPECT_EQ(update.Text(1061), "80");
  EXPECT_EQ(update.Text(1056), "33");
}

TEST_F(Iso14230ConsoleTest, CarbFormatByteIsCheckedWhenTheFieldIsLeft) {
  console.OnSelectionChanged(1032, 1);
  // While typing, the CARB format byte is taken as it stands, and the checksum follows it:
  // C5+33+F1+81 truncated to a byte.
  UiUpdate update = console.OnTextChanged(1061, "C5");
  EXPECT_EQ(console.frame.format, 0xC5);
  EXPECT_EQ(update.Text(1062), HexByteText(static_cast<uint8_t>(0xC5 + 0x33 + 0xF1 + 0x81)));
  // Leaving the field forces bits 7-6 to 01: 0xC5 (1100 0101) becomes 0x45 (0100 0101). The
  // checksum is recomputed and a box explains the change.
  update = console.OnFocusLost(1061, "C5");
  EXPECT_EQ(console.frame.format, 0x45);
  EXPECT_EQ(update.Text(1061), "45");
  EXPECT_EQ(update.Text(1062), HexByteText(static_cast<uint8_t>(0x45 + 0x33 + 0xF1 + 0x81)));
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"CARB mode: bit7 bit6 must be 0b01"});

  // A byte with bits 7-6 = 01 stays, silently.
  EXPECT_TRUE(console.OnFocusLost(1061, "45").Empty());
  // A data change derives the header again: the typed CARB byte becomes 0x68.
  console.OnTextChanged(1060, "81 00");
  EXPECT_EQ(console.frame.format, 0x68);
}

TEST_F(Iso14230ConsoleTest, DataEntryIsCutAt255Bytes) {
  // Line breaks are ignored when parsing. Three bytes give a length of 3 and the format C3
  // (0xC0|3), and the edit is left as typed while it has focus.
  UiUpdate update = console.OnTextChanged(1060, "01 02\r\n03");
  EXPECT_EQ(console.frame.data, (Bytes{0x01, 0x02, 0x03}));
  EXPECT_EQ(update.Text(1059), "3");
  EXPECT_EQ(update.Text(1061), "C3");
  EXPECT_FALSE(update.Text(1060).has_value());
  // Leaving the field rewrites the data as two hex digits and a space per byte.
  EXPECT_EQ(console.OnFocusLost(1060, "").Text(1060), "01 02 03 ");

  // 512 hex digits are 256 bytes, one more than the limit, so the data is cut to 255 and the edit
  // is rewritten with 3 characters per byte.
  const std::string text(256 * 2, 'A');
  update = console.OnTextChanged(1060, text);
  EXPECT_EQ(console.frame.data.size(), 255u);
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"Frame Data Length <256!"});
  EXPECT_EQ(update.Text(1060)->size(), 255u * 3);
  EXPECT_EQ(update.Text(1059), "255");
  EXPECT_EQ(update.Text(1061), "C0");  // the length byte carries 255
}

TEST_F(Iso14230ConsoleTest, TesterPresentEntry) {
  // An empty tester-present text leaves only the checksum byte, which is 00.
  UiUpdate update = console.OnTextChanged(1011, "");
  EXPECT_EQ(console.testerPresent.Length(), 1u);
  EXPECT_EQ(update.Text(1063), "00");
  console.OnTimer(kIso14230TesterPresentTimerId);
  // The one-byte frame gives a length word of 3 and a frame count of 1.
  EXPECT_EQ(Queued(), (Bytes{0x57, 0x3F, 0x03, 0x00, 0x01, 0x00, 0x00}));
  WorkerTakes();

  // 34 hex digits are 17 bytes, which is cut to the 16-byte limit.
  update = console.OnTextChanged(1011, std::string(17 * 2, '1'));
  EXPECT_EQ(console.testerPresent.bytes.size(), 16u);
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"Tester Present Frame Length <=16 !"});
  EXPECT_EQ(update.Text(1063), "10");  // 16 x 0x11

  // A period below the minimum is kept while typing. Only leaving the edit raises it to 200 ms,
  // rewrites the text and shows the box.
  console.OnTextChanged(1012, "150");
  EXPECT_EQ(console.testerPeriodMs, 150);
  update = console.OnFocusLost(1012, "150");
  EXPECT_EQ(console.testerPeriodMs, 200);
  EXPECT_EQ(update.Text(1012), "200");
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"MIN: 200ms"});
}

TEST_F(Iso14230ConsoleTest, LoopPeriodZeroBecomesOneAndTheEditKeepsItsText) {
  // A loop period of 0 is raised to 1 ms at once, but the edit text is not rewritten.
  const UiUpdate update = console.OnTextChanged(1025, "0");
  EXPECT_EQ(console.loopPeriodMs, 1);
  EXPECT_FALSE(update.Text(1025).has_value());
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"MIN: 1ms!"});
}

TEST_F(Iso14230ConsoleTest, UpdateControlsShowsTheDefaults) {
  const UiUpdate update = console.UpdateControls();
  EXPECT_EQ(update.Selection(1031), 1);
  EXPECT_EQ(update.Selection(1032), 3);
  EXPECT_EQ(update.Text(1060), "81 ");
  EXPECT_EQ(update.Text(1061), "C1");
  EXPECT_EQ(update.Text(1062), "66");
  // The tester-present edit shows the frame without its checksum. The checksum 23 appears
  // separately in 1063.
  EXPECT_EQ(update.Text(1011), "C1 33 F1 3E ");
  EXPECT_EQ(update.Text(1063), "23");
  EXPECT_EQ(update.Text(1012), "3000");
  EXPECT_EQ(update.Text(1025), "100");
  EXPECT_EQ(update.Checked(1010), true);
  EXPECT_EQ(update.Checked(1021), false);
  EXPECT_EQ(update.Selection(1030), 6);
}

}  // namespace
}  // namespace vq
