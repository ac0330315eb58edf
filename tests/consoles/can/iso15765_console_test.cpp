// The ISO 15765 console without a window: its defaults, its entry fields, the two mailboxes it
// fills and its tester-present timer. No worker takes the packets here; the slots are watched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "consoles/can/can_worker.h"
#include "consoles/can/iso15765_console.h"
#include "device/usb_link.h"
#include "device/worker.h"

namespace vq {
namespace {

using namespace iso15765_ids;
using Bytes = std::vector<uint8_t>;

// The three flags are process-wide atomics that these tests set. They are cleared before and after
// every test so no state carries over from one test to the next.
class Iso15765ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ProtocolRunning.store(0);
    g_SendFrameRequest.store(0);
    g_MultiFrameSendPending.store(0);
  }
  void TearDown() override { SetUp(); }

  // Declared before console_, which holds a reference to it from construction.
  FakeConsoleTimers timers_;
  Iso15765Console console_{timers_};
};

// Checks what the console shows on first display with no edits made.
TEST_F(Iso15765ConsoleTest, StartsWithTheObd11BitSet) {
  const UiUpdate u = console_.UpdateControls();
  EXPECT_EQ(u.Selection(can_ids::kBitRate), 1);
  EXPECT_EQ(u.Text(can_ids::kFilter11[0]), "7E8");
  EXPECT_EQ(u.Text(can_ids::kFilter11[1]), "7E9");
  EXPECT_EQ(u.Text(can_ids::kFilter11[2]), "7E8");
  EXPECT_EQ(u.Text(can_ids::kMask11[0]), "7FF");
  EXPECT_EQ(u.Text(can_ids::kMask11[1]), "7F8");
  EXPECT_EQ(u.Text(can_ids::kMask11[2]), "7FF");
  EXPECT_EQ(u.Text(kId), "7DF");
  EXPECT_EQ(u.Text(kData), "02 01 00 ");
  EXPECT_EQ(u.Text(kDlc), "3");
  EXPECT_EQ(u.Text(kFcId[0]), "7E0");
  EXPECT_EQ(u.Text(kFcId[1]), "7E1");
  EXPECT_EQ(u.Text(kFcPci[0]), "30");
  EXPECT_EQ(u.Text(kFcData[1]), "00 00 00 00 00 00 00 ");
  // 258 = 0x102: the First Frame PCI is 0x10 plus the high nibble 1, giving "11", and the low byte
  // is "02".
  EXPECT_EQ(u.Text(kMessageLength), "258");
  EXPECT_EQ(u.Text(kFfPci), "11");
  EXPECT_EQ(u.Text(kFfLengthLow), "02");
  EXPECT_EQ(u.Text(kFfNae), "-");
  const std::string buffer = *u.Text(kLongBuffer);
  EXPECT_EQ(buffer.substr(0, 9), "06 07 08 ");
  // Each byte is shown as two hex digits and a space. 252 bytes are the 258 message bytes minus
  // the six the First Frame carries.
  EXPECT_EQ(buffer.size(), 252u * 3);
  EXPECT_EQ(u.Text(kTesterId), "7DF");
  EXPECT_EQ(u.Text(kTesterTimer), "3000");
  EXPECT_EQ(u.Text(kNcr), "-");
}

// Cases run in the order 0, 2, 1 after loading kind 2. Kind 0 therefore shows the tester ID that
// kind 2 left, and each later case starts from the one before it.
TEST_F(Iso15765ConsoleTest, DefaultSetsByKind) {
  const struct {
    int kind;
    uint8_t enables;
    uint32_t f0;
    uint32_t mask0;
    uint8_t mskSel0;
    uint8_t cprocon;
    const char* testerId;
    const char* ctxb0;
    const char* fc1;
  } cases[] = {
      {0, 0x01, 0, 0, 0xFC, 0x00, "18DB33F1", "7DF", "7E1"},  // the tester ID kept from kind 2
      {2, 0x01, 0xF100C6CA, 0xFF00FFEB, 0xFC, 0xA0, "18DB33F1", "18DB33F1", "18DA10F1"},
      {1, 0x07, 0x0000FD00, 0x0000FFE8, 0xD0, 0xE0, "7DF", "7DF", "7E1"},
  };
  console_.LoadDefaultSettings(2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const UiUpdate u = console_.OnDefaultButton(c.kind);
    EXPECT_EQ(console_.image.filterEnables0, c.enables);
    EXPECT_EQ(console_.image.filters[0], c.f0);
    EXPECT_EQ(console_.image.masks[0], c.mask0);
    // Only the first mask selector differs between kinds; the other three stay 0xFF.
    EXPECT_EQ(console_.image.mskSel, (std::array<uint8_t, 4>{c.mskSel0, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(console_.image.cprocon, c.cprocon);
    EXPECT_EQ(console_.image.fxbp[1], 0xFFFFFFFFu);
    EXPECT_EQ(console_.testerIdText, c.testerId);
    EXPECT_EQ(u.Text(kId), c.ctxb0);
    EXPECT_EQ(u.Text(kFcId[1]), c.fc1);
    EXPECT_EQ(u.Checked(kAddr29), c.kind == 2);
  }
}

// The CAN panel's bit-rate row 2 survives a reload of defaults. bitTiming1 follows that row rather
// than the row the default set would pick.
TEST_F(Iso15765ConsoleTest, DefaultsKeepTheBitRateRowTheConsoleHolds) {
  console_.CanPanel().OnSelectionChanged(can_ids::kBitRate, 2);
  const UiUpdate u = console_.OnDefaultButton(0);
  EXPECT_EQ(console_.bitRateIndex, 2);
  EXPECT_EQ(console_.image.bitTiming1, 0xC3);
  EXPECT_EQ(u.Selection(can_ids::kBitRate), 2);
}

// Nine bytes typed: the ninth is dropped, the DLC becomes 8, the field is rewritten and one box is
// shown.
TEST_F(Iso15765ConsoleTest, SingleFrameDataKeepsEightBytes) {
  const UiUpdate u = console_.OnTextChanged(kData, "01 02 03 04 05 06 07 08 09");
  EXPECT_EQ(console_.ctxb0.Dlc(), 8);
  EXPECT_EQ(console_.ctxb0.data[7], 0x08);
  EXPECT_EQ(u.Text(kData), "01 02 03 04 05 06 07 08 ");
  EXPECT_EQ(u.Text(kDlc), "8");
  EXPECT_EQ(u.BoxTexts(), std::vector<std::string>{"DLC is not more than 8 bytes"});
}

TEST_F(Iso15765ConsoleTest, FrameTypeAndFormatOfTheSingleFrame) {
  console_.OnTextChanged(kId, "7DF");
  UiUpdate u = console_.OnSelectionChanged(kFrameType, 1);
  EXPECT_TRUE(console_.ctxb0.IsExtended());
  // Switching to 29 bits keeps 0x7DF as the standard part and zeroes the extension: 0x7DF << 18 =
  // 0x1F7C0000. The field then takes 8 digits.
  EXPECT_EQ(u.Text(kId), "1F7C0000");
  EXPECT_EQ(console_.IdentifierLimit(kId), 8);
  console_.OnTextChanged(kId, "18DB33F1");
  EXPECT_EQ(console_.ctxb0.Identifier(), 0x18DB33F1u);
  console_.OnSelectionChanged(kFrameFormat, 1);
  EXPECT_TRUE(console_.ctxb0.IsRemote());
  EXPECT_EQ(console_.ctxb0.word0 & 2, 2) << "both remote bits";
  u = console_.OnSelectionChanged(kFrameType, 0);
  // Switching back keeps the top 11 bits: 0x18DB33F1 >> 18 = 0x636.
  EXPECT_EQ(u.Text(kId), "636");
  EXPECT_EQ(console_.IdentifierLimit(kId), 3);
}

// Leaving an identifier edit shows the identifier that is sent: 11 bits ("%.3X") or 29 bits
// ("%.8X") of what was typed.
TEST_F(Iso15765ConsoleTest, LeavingAnIdentifierEditShowsTheIdentifierSent) {
  const struct {
    int id;
    bool extended;  // the single frame's type, or 29-bit FC addressing
    const char* typed;
    const char* shown;
    uint32_t sent;
  } cases[] = {
      {kId, false, "FFF", "7FF", 0x7FF},           {kId, true, "FFFFFFFF", "1FFFFFFF", 0x1FFFFFFF},
      {kId, false, "7e", "07E", 0x07E},            {kFcId[0], false, "FE0", "7E0", 0x7E0},
      {kFcId[1], true, "FFFFFFFF", "1FFFFFFF", 0x1FFFFFFF}, {kFcId[1], false, "9E1", "1E1", 0x1E1},
      {kFfId, false, "FFF", "7FF", 0x7FF},         {kFfId, true, "F8DA10F1", "18DA10F1", 0x18DA10F1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.typed);
    // Both the single frame's type and the FC addressing are set in every case, so whichever field
    // is tested has the width the case expects.
    console_.OnSelectionChanged(kFrameType, c.extended ? 1 : 0);
    console_.OnClicked(c.extended ? kAddr29 : kAddr11, true);
    console_.OnTextChanged(c.id, c.typed);
    const UiUpdate left = console_.OnFocusLost(c.id, c.typed);
    EXPECT_EQ(left.Text(c.id), std::string(c.shown));
    // Picks the frame image that the tested field writes into.
    const CanFrameImage& frame = c.id == kId ? console_.ctxb0 : c.id == kFfId ? console_.firstFrame
                                 : console_.fc[c.id == kFcId[0] ? 0 : 1];
    // A 29-bit identifier is rebuilt from the 11 standard bits shifted up by 18, OR'd with the 18
    // extension bits.
    EXPECT_EQ(c.extended ? (static_cast<uint32_t>(frame.Sid()) << 18 | frame.Eid()) : frame.Sid(), c.sent);
  }
}

// PTYPE 1 is extended addressing. One byte of each frame goes to N_AE, so the First Frame, the FC
// data and the longest message each lose a byte.
TEST_F(Iso15765ConsoleTest, ExtendedAddressingNarrowsTheTransportFields) {
  UiUpdate u = console_.OnSelectionChanged(can_ids::kPtype, 1);
  EXPECT_EQ(console_.image.cprocon & 7, 1);
  EXPECT_EQ(u.Text(kFfNae), "61");
  EXPECT_EQ(u.Enabled(kFcNae[0]), true);
  EXPECT_EQ(u.Text(kMessageLength), "257") << "258 - PTYPE";
  EXPECT_EQ(u.Text(kFcDlc[0]), "8") << "7 FC data bytes were cut to 6";
  // The seventh byte is dropped without a box, because the cut follows the addressing mode rather
  // than an entry error.
  u = console_.OnTextChanged(kFcData[0], "01 02 03 04 05 06 07");
  EXPECT_EQ(console_.fcCount[0], 6);
  EXPECT_EQ(u.Text(kFcData[0]), "01 02 03 04 05 06 ");
  EXPECT_TRUE(u.boxes.empty());
  u = console_.OnTextChanged(kFfData, "A1 A2 A3 A4 A5 A6");
  EXPECT_EQ(u.Text(kFfData), "A1 A2 A3 A4 A5 ");
  // 300 is clamped to 257, the largest message length while extended addressing is on.
  u = console_.OnTextChanged(kMessageLength, "300");
  EXPECT_EQ(console_.messageLength, 257);
  EXPECT_EQ(u.BoxTexts(), std::vector<std::string>{"Buffer len is Over!"});
  console_.OnTextChanged(kFcNae[1], "7A");
  EXPECT_EQ(console_.fcNae[1], 0x7A);
  // The download frames carry N_AE, PCI and the data: DLC count + 2.
  const DownloadPlan plan = console_.Iso15765DownloadPlan();
  EXPECT_EQ(console_.fc[0].Dlc(), 8);
  EXPECT_EQ(console_.fc[0].data[0], 0x61);
  EXPECT_EQ(console_.fc[0].data[1], 0x30);
  EXPECT_EQ(console_.fc[0].data[2], 0x01);
  EXPECT_EQ(console_.fc[1].data[0], 0x7A);
}

TEST_F(Iso15765ConsoleTest, MessageLengthAndLongBufferRules) {
  UiUpdate u = console_.OnTextChanged(kMessageLength, "3");
  // While typing, the length low byte follows the text; the minimum is enforced only when focus
  // leaves the field.
  EXPECT_EQ(u.Text(kFfLengthLow), "03");
  u = console_.OnFocusLost(kMessageLength, "3");
  // Raised to 10 on focus loss: PCI "10" (high nibble 0), low byte 0x0A, and one box.
  EXPECT_EQ(console_.messageLength, 10);
  EXPECT_EQ(u.Text(kMessageLength), "10");
  EXPECT_EQ(u.Text(kFfPci), "10");
  EXPECT_EQ(u.Text(kFfLengthLow), "0A");
  EXPECT_EQ(u.BoxTexts(), std::vector<std::string>{"Frame Counter must more than one! "});

  std::string text;
  for (int i = 0; i < 256; ++i) text += "AB ";
  u = console_.OnTextChanged(kLongBuffer, text);
  EXPECT_EQ(console_.bufferCount, 256);
  EXPECT_EQ(console_.messageLength, 258);
  EXPECT_TRUE(u.boxes.empty());
  // The 257th byte is dropped with a box, and the field is rewritten to 256 three-character
  // groups.
  u = console_.OnTextChanged(kLongBuffer, text + "CD");
  EXPECT_EQ(console_.bufferCount, 256);
  EXPECT_EQ(u.BoxTexts(), std::vector<std::string>{"Buffer MAX Length : 256 bytes"});
  EXPECT_EQ(u.Text(kLongBuffer)->size(), 256u * 3);

  // With no buffer bytes the length drops to 6, the bytes the First Frame carries.
  u = console_.OnTextChanged(kLongBuffer, "");
  EXPECT_EQ(console_.messageLength, 6);
  // Leaving the field empty puts one byte back and shows the "empty" box.
  u = console_.OnFocusLost(kLongBuffer, "");
  EXPECT_EQ(console_.bufferCount, 1);
  EXPECT_EQ(u.Text(kLongBuffer), "AB ");
  EXPECT_EQ(u.BoxTexts(), std::vector<std::string>{"Buffer is empty!"});
}

// Each over-limit entry gives its own box text, copied as the console shows it, and rewrites the
// field with the clamped value. An in-range value gives an empty update.
TEST_F(Iso15765ConsoleTest, TransportSettingFieldsAndTheirLimits) {
  const struct {
    int id;
    const char* text;
    const char* box;  // nullptr: none
  } cases[] = {
      {kTxBsize, "64", "BSIZE Max Value: 63"},  {kRx0Bsize, "256", "BSIZE 最大值为255"},
      {kRx1Bsize, "999", "BSIZE MAX Value: 255"}, {kNbs, "300", " MAX Value: 255"},
      {kNst, "256", " MAX Value: 255"},          {kNbr, "400", "MAX Value: 255"},
      {kNbr, "12", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const UiUpdate u = console_.OnTextChanged(c.id, c.text);
    if (c.box) {
      EXPECT_EQ(u.BoxTexts(), std::vector<std::string>{c.box});
      EXPECT_TRUE(u.Text(c.id).has_value());
    } else {
      EXPECT_TRUE(u.Empty());
    }
  }
  // The clamped values are stored. nBr holds 12 because the later in-range entry replaced the
  // clamped 255.
  EXPECT_EQ(console_.txfc[1], 63) << "BSM and STM kept clear, BSIZE 63";
  EXPECT_EQ(console_.rxfc0[1], 255);
  EXPECT_EQ(console_.nBs, 255);
  EXPECT_EQ(console_.nBr, 12);

  // Editing the RX1 N_AE field changes byte 2 of rxfc1 and leaves its other three bytes as they
  // were.
  const std::array<uint8_t, 4> rx1Before = console_.rxfc1;
  console_.OnTextChanged(kRx1NaeTx, "5A");
  EXPECT_EQ(console_.rxfc1[2], 0x5A);
  EXPECT_EQ(console_.rxfc1[0], rx1Before[0]);
  EXPECT_EQ(console_.rxfc1[1], rx1Before[1]);
  EXPECT_EQ(console_.rxfc1[3], rx1Before[3]);

  console_.OnClicked(kStm, true);
  console_.OnClicked(kLenm, false);
  console_.OnSelectionChanged(kRx1Filter, 5);
  // STM sets bit 7 of txfc[1] on top of BSIZE, and unticking LENM clears bit 7 of txfc[0].
  EXPECT_EQ(console_.txfc[1] & 0x80, 0x80);
  EXPECT_EQ(console_.txfc[0] & 0x80, 0);
  EXPECT_EQ(console_.rxfc1[0], 0x75);
}

TEST_F(Iso15765ConsoleTest, SendQueuesOneFrameAndRefusesWithoutAWorker) {
  // Without a running worker the press queues nothing and shows one box.
  UiUpdate u = console_.OnBnClickedSend();
  ASSERT_EQ(u.boxes.size(), 1u);
  EXPECT_EQ(u.boxes[0].caption, "Device not connect!");
  EXPECT_EQ(g_SendFrameRequest.load(), 0);

  g_ProtocolRunning.store(1);
  // A value is planted in byte 1 to show that its high nibble is kept: (0x35 & 0xF0) | 0x80 =
  // 0xB0.
  g_TxFramePacket[1] = 0x35;
  console_.OnBnClickedSend();
  console_.OnTextChanged(kData, "10 03");
  // No worker takes the first frame, so the mailbox is still full and the second press changes
  // nothing. The queued frame keeps DLC 3 from the default data.
  console_.OnBnClickedSend();
  EXPECT_EQ(g_SendFrameRequest.load(), 1);
  EXPECT_EQ(g_TxFramePacket[0], 0xA0);
  EXPECT_EQ(g_TxFramePacket[1], 0xB0) << "(byte 1 & 0xF0) | 0x80";
  // Byte 2 is the 16-byte length of the frame image that starts at byte 4.
  EXPECT_EQ(g_TxFramePacket[2], 0x10);
  const CanFrameImage queued = CanFrameImage::Decode(g_TxFramePacket + 4);
  EXPECT_EQ(queued.Identifier(), 0x7DFu);
  EXPECT_EQ(queued.Dlc(), 3) << "the second press found the mailbox full";
}

TEST_F(Iso15765ConsoleTest, LongTransferIsCopiedWhenQueued) {
  UiUpdate u = console_.OnBnClickedSendMultiFrame();
  ASSERT_EQ(u.boxes.size(), 1u);
  EXPECT_EQ(u.boxes[0].caption, "Device not Connect");
  EXPECT_EQ(g_MultiFrameSendPending.load(), 0);

  g_ProtocolRunning.store(1);
  console_.OnTextChanged(kFfData, "F0 F1 F2 F3 F4 F5");
  // The press copies the message into g_CanLongTransfer. Later edits and a second press while
  // pending leave that copy as it was.
  console_.OnBnClickedSendMultiFrame();
  ASSERT_EQ(g_MultiFrameSendPending.load(), 1);
  // What the user types now changes nothing the worker reads.
  console_.OnTextChanged(kLongBuffer, "EE EE EE");
  console_.OnTextChanged(kFfData, "00");
  console_.OnBnClickedSendMultiFrame();
  EXPECT_EQ(g_CanLongTransfer.bufferBytes, 256);
  EXPECT_EQ(g_CanLongTransfer.buffer[0], 0x06);
  // 0xFC = 252 = 258 − 6, the bytes the chip sends after the First Frame.
  EXPECT_EQ(g_CanLongTransfer.remainingCount, 0xFC);
  EXPECT_EQ(g_CanLongTransfer.firstFrameBlock, 0x23);
  const CanFrameImage ff = CanFrameImage::Decode(g_CanLongTransfer.firstFrame.data());
  EXPECT_EQ(ff.Identifier(), 0x7E0u);
  EXPECT_EQ(ff.Dlc(), 8);
  // PCI 0x11 and low byte 0x02 (258 = 0x102), then the six typed First Frame bytes.
  EXPECT_EQ(ff.data, (std::array<uint8_t, 8>{0x11, 0x02, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5}));
}

TEST_F(Iso15765ConsoleTest, ExtendedAddressingFirstFrameCarriesNae) {
  g_ProtocolRunning.store(1);
  console_.OnSelectionChanged(can_ids::kPtype, 1);
  console_.OnClicked(kAddr29, true);
  console_.OnTextChanged(kFfId, "18DA10F1");
  console_.OnBnClickedSendMultiFrame();
  const CanFrameImage ff = CanFrameImage::Decode(g_CanLongTransfer.firstFrame.data());
  EXPECT_TRUE(ff.IsExtended());
  EXPECT_EQ(ff.Identifier(), 0x18DA10F1u);
  EXPECT_EQ(ff.data[0], 0x61);
  // 257 = 0x101, so the PCI is still 0x11, now after the N_AE byte.
  EXPECT_EQ(ff.data[1], 0x11);
  EXPECT_EQ(ff.data[2], 0x01) << "257 & 0xFF";
  // 257 message bytes: the First Frame carries 5 of them, the chip sends the other 252 (all of
  // the default buffer) after it.
  EXPECT_EQ(g_CanLongTransfer.remainingCount, 252);
}

TEST_F(Iso15765ConsoleTest, TesterPresentFrames) {
  const struct {
    const char* id;
    const char* data;
    bool extended;
    uint32_t identifier;
    uint8_t dlc;
  } cases[] = {
      {"7DF", "02 01 00", false, 0x7DF, 3},
      {"18DB33F1", "02 01 00", true, 0x18DB33F1, 3},
      {"7 DF", "3E", false, 0x7DF, 1},
      {"0FFF", "01 02 03 04 05 06 07 08 09 0A", true, 0xFFF, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    console_.OnTextChanged(kTesterId, c.id);
    console_.OnTextChanged(kTesterData, c.data);
    const CanFrameImage frame = console_.TesterPresentFrame();
    EXPECT_EQ(frame.IsExtended(), c.extended);
    EXPECT_EQ(frame.Identifier(), c.identifier);
    EXPECT_EQ(frame.Dlc(), c.dlc);
  }
}

TEST_F(Iso15765ConsoleTest, TesterPresentTimerQueuesOnlyWhileAWorkerRuns) {
  // An empty period would start a zero-length timer, so the console uses its minimum period
  // instead.
  console_.OnTextChanged(kTesterTimer, "");
  UiUpdate u = console_.OnBnClickedStartWakeMsg();
  EXPECT_EQ(u.Text(kWakeToggle), "Stop WakeMsg");
  EXPECT_EQ(timers_.Period(kWakeTimerId), kMinWakePeriodMs) << "an empty period never spins a timer";

  // Ticks only queue the tester frame while a worker runs.
  console_.OnTimer(kWakeTimerId);
  EXPECT_EQ(g_SendFrameRequest.load(), 0) << "no worker: nothing queued";
  g_ProtocolRunning.store(1);
  console_.OnTimer(kWakeTimerId);
  EXPECT_EQ(g_SendFrameRequest.load(), 1);
  EXPECT_EQ(CanFrameImage::Decode(g_TxFramePacket + 4).Identifier(), 0x7DFu);

  u = console_.OnBnClickedStartWakeMsg();
  EXPECT_EQ(u.Text(kWakeToggle), "Start WakeMsg");
  EXPECT_FALSE(timers_.IsRunning(kWakeTimerId));

  console_.OnTextChanged(kTesterTimer, "1000");
  console_.OnBnClickedStartWakeMsg();
  EXPECT_EQ(timers_.Period(kWakeTimerId), 1000);
  // Stopping the timers also disables the toggle and shows its start text; the next run's start
  // enables it again.
  u = console_.StopTimers();
  EXPECT_FALSE(timers_.IsRunning(kWakeTimerId));
  EXPECT_FALSE(console_.WakeRunning());
  EXPECT_EQ(u.Text(kWakeToggle), "Start Wakeup");
  EXPECT_EQ(u.Enabled(kWakeToggle), false);
  EXPECT_EQ(console_.OnRunStarting().Enabled(kWakeToggle), true);
}

}  // namespace
}  // namespace vq
