// J1850 frames without a window: the CRC, the frame record and its transmit packet, the frame the
// console builds bit by bit and byte by byte, Send Frame and the keep-wake timer. The mailbox is
// watched directly (no worker takes the packet here).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "consoles/serial/j1850_console.h"
#include "consoles/serial/j1850_frame.h"
#include "app/hex_text.h"
#include "device/usb_link.h"
#include "usb/include/j1850_crc.h"

namespace vq {
namespace {

using Bytes = std::vector<uint8_t>;
using namespace j1850_ids;
namespace texts = j1850_texts;

uint8_t Crc(const Bytes& bytes) { return J1850Crc(bytes.data(), bytes.size()); }

Bytes QueuedPacket() { return Bytes(g_TxFramePacket, g_TxFramePacket + 20); }

// Byte 1 of the packet buffer as an earlier 'W' 0x3F packet leaves it, and the transmit flags
// built on it: a frame follows (bit 7), J1850 engine (low nibble 2), bits 6-4 kept.
constexpr uint8_t kEarlierByte1 = 0x3F;
constexpr uint8_t kTransmitFlags = 0xB2;

Bytes Packet(uint8_t flags, uint8_t length, const Bytes& frame) {
  Bytes packet(20, 0x00);
  const uint8_t head[] = {0xA0, kTransmitFlags, 0x10, 0x00, flags, length};
  std::copy(std::begin(head), std::end(head), packet.begin());
  std::copy(frame.begin(), frame.end(), packet.begin() + 8);
  return packet;
}

TEST(J1850Crc, KnownFrames) {
  const struct {
    Bytes bytes;
    uint8_t crc;
  } cases[] = {
      {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x4B},  // the CRC's check value
      {{0x68, 0x6A, 0xF1, 0x01, 0x00}, 0x17},                 // VPW: supported PIDs request
      {{0x61, 0x6A, 0xF1, 0x01, 0x00}, 0x0A},                 // PWM
      {{0x48, 0x6B, 0x10, 0x41, 0x00, 0xBE, 0x1F, 0xB8, 0x10}, 0x58},
      {{0x41, 0x6B, 0x10, 0x41, 0x00, 0xBE, 0x1F, 0xB8, 0x10}, 0x32},
      {{0x6C, 0x10, 0xF1, 0x01, 0x00}, 0xE2},
      {{0x00, 0x00, 0x00, 0x00, 0x00}, 0x10},
      {{}, 0x00},
  };
  for (const auto& c : cases) EXPECT_EQ(Crc(c.bytes), c.crc) << testing::PrintToString(c.bytes);
  static_assert(J1850Crc(nullptr, 0) == 0x00, "usable at compile time");
}

TEST(J1850Record, RecordsAndTheirTransmitPacket) {
  const J1850Record record = J1850RecordOf(0x08, {0x68, 0x6A, 0xF1, 0x01, 0x00});
  EXPECT_EQ(record[0], 0x08);
  EXPECT_EQ(record[1], 6);
  EXPECT_EQ(J1850RecordFrameBytes(record), (Bytes{0x68, 0x6A, 0xF1, 0x01, 0x00}));
  // Twelve bytes offered: eleven kept, the CRC takes the twelfth place.
  const J1850Record longest = J1850RecordOf(0, Bytes(12, 0x55));
  EXPECT_EQ(longest[1], 12);
  EXPECT_EQ(longest[15], 0x00);

  // The packet is this frame's bytes alone: the record's bytes 2 and 3, its CRC place and the bytes
  // after the frame (left from a longer frame), and any IFR count never reach the chip.
  J1850Record stale = record;
  stale[1] = 0x36;
  stale[2] = 0xAA;
  stale[3] = 0xBB;
  for (size_t i = 9; i < 16; ++i) stale[i] = 0xEE;
  const J1850TransmitPacket packet = J1850TransmitPacketFor(stale, kEarlierByte1);
  EXPECT_EQ(Bytes(packet.begin(), packet.end()), Packet(0x08, 6, {0x68, 0x6A, 0xF1, 0x01, 0x00}));

  // The flags byte: bit 7 and the engine nibble set, bits 6-4 as byte 1 held them.
  const struct {
    uint8_t previous;
    uint8_t flags;
  } flags[] = {{0x00, 0x82}, {0x30, 0xB2}, {0x3F, 0xB2}, {0x4D, 0xC2}, {0x8F, 0x82}, {0xFF, 0xF2}};
  for (const auto& c : flags) {
    EXPECT_EQ(J1850TransmitPacketFor(record, c.previous)[1], c.flags) << int{c.previous};
  }
}

TEST(J1850Record, HeaderBitsAndHeaderByte) {
  for (int value : {0x00, 0x68, 0x61, 0x10, 0xFF}) {
    const auto cells = J1850HeaderBitCells(static_cast<uint8_t>(value));
    EXPECT_EQ(J1850PackHeaderBits(cells), value);
  }
  auto cells = J1850HeaderBitCells(0x68);
  EXPECT_EQ(cells, (std::array<std::string, 8>{"0", "1", "1", "0", "1", "0", "0", "0"}));
  J1850ToggleHeaderBit(cells, 3);  // H
  EXPECT_EQ(J1850PackHeaderBits(cells), 0x78);
  cells.fill("-");  // one-byte-header mode shows dashes: a click makes "1"
  J1850ToggleHeaderBit(cells, 0);
  EXPECT_EQ(J1850PackHeaderBits(cells), 0x80);
}

// ---- The console's frame -----------------------------------------------------------------------

class J1850ConsoleFrame : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    g_ProtocolRunning.store(0);
    g_SendFrameRequest.store(0);
    std::memset(g_TxFramePacket, 0xEE, sizeof g_TxFramePacket);
    g_TxFramePacket[1] = kEarlierByte1;
  }
  void TearDown() override {
    g_ProtocolRunning.store(0);
    g_SendFrameRequest.store(0);
  }
  uint8_t First() const { return GetParam() ? 0x61 : 0x68; }

  FakeConsoleTimers timers;
  J1850Console console{timers, GetParam()};
};

TEST_P(J1850ConsoleFrame, DefaultFrameAndKeepWakeText) {
  EXPECT_EQ(console.frame[1], 6);
  EXPECT_EQ(J1850RecordFrameBytes(console.frame), (Bytes{First(), 0x6A, 0xF1, 0x01, 0x00}));
  EXPECT_EQ(console.keepWakeText, GetParam() ? "61 6A  F1 01 00" : "68 6A  F1 01 00");
  EXPECT_EQ(console.image.mode, GetParam() ? 0xFE : 0x7E);
  UiUpdate shown = console.UpdateControls();
  EXPECT_EQ(shown.Text(kId), GetParam() ? "61" : "68");
  EXPECT_EQ(shown.Text(kTarget), "6A");
  EXPECT_EQ(shown.Text(kSource), "F1");
  EXPECT_EQ(shown.Text(kDlc), "6");
  EXPECT_EQ(shown.Text(kData), "01 00 ");
  EXPECT_EQ(shown.Text(kKeepWakePeriod), "3000");
  EXPECT_EQ(shown.Checked(kConsolidatedHeader), true);
  EXPECT_EQ(console.HeaderBitCells(), J1850HeaderBitCells(First()));
}

TEST_P(J1850ConsoleFrame, DataFillsTheFrameUpToTwelveBytes) {
  // Three header bytes: eight data bytes fit, a ninth is refused.
  UiUpdate update = console.OnTextChanged(kData, "01 02 03 04 05 06 07 08 09");
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{texts::kFrameTooLong});
  EXPECT_EQ(update.Text(kData), "01 02 03 04 05 06 07 08 ");
  EXPECT_EQ(update.Text(kDlc), "12");
  // A shorter text leaves nothing of the longer frame behind.
  update = console.OnTextChanged(kData, "3E");
  EXPECT_TRUE(update.boxes.empty());
  EXPECT_EQ(update.Text(kDlc), "5");
  EXPECT_EQ(console.frame[7], 0x3E);
  EXPECT_EQ(console.frame[8], 0x00);
  EXPECT_EQ(console.frame[11], 0x00);

  // One-byte header: ten data bytes stay.
  update = console.OnClicked(kOneByteHeader, true);
  EXPECT_EQ(console.frame[0] & kJ1850RecordOneByteHeader, kJ1850RecordOneByteHeader);
  EXPECT_EQ(console.image.jcon0 & kJcon0OneByteHeader, kJcon0OneByteHeader);
  EXPECT_EQ(update.Text(kTarget), "-");
  EXPECT_EQ(update.Enabled(kTarget), false);
  EXPECT_EQ(update.Enabled(kHeaderBits), false);
  EXPECT_EQ(console.HeaderBitCells()[0], "-");
  update = console.OnTextChanged(kData, "01 02 03 04 05 06 07 08 09 0A");
  EXPECT_TRUE(update.boxes.empty());
  EXPECT_EQ(update.Text(kDlc), "12");
  update = console.OnTextChanged(kData, "01 02 03 04 05 06 07 08 09 0A 0B");
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{texts::kFrameTooLong});

  // Back to the consolidated header: the bits show again, the data start after three bytes.
  update = console.OnClicked(kConsolidatedHeader, true);
  EXPECT_EQ(console.frame[0] & kJ1850RecordOneByteHeader, 0);
  EXPECT_EQ(update.Enabled(kHeaderBits), true);
  EXPECT_EQ(update.Text(kTarget), "01");
  EXPECT_EQ(update.Text(kData), "03 04 05 06 07 08 09 0A ");
}

TEST_P(J1850ConsoleFrame, HeaderBitsAndIdEditShareTheFirstHeaderByte) {
  // Column 4 is H: the frame becomes a one-byte-header frame.
  UiUpdate update = console.OnHeaderBitClicked(4);
  EXPECT_EQ(console.frame[4], First() | 0x10);
  EXPECT_EQ(update.Text(kId), HexByteText(First() | 0x10));
  EXPECT_EQ(update.Text(kTarget), "-");
  EXPECT_EQ(update.Text(kSource), "-");
  EXPECT_EQ(update.Enabled(kSource), false);
  EXPECT_EQ(console.HeaderLength(), 1u);
  EXPECT_EQ(update.Text(kData), "6A F1 01 00 ");
  // Typing the ID shows the bits and leaves the edit alone.
  update = console.OnTextChanged(kId, "6C");
  EXPECT_FALSE(update.Text(kId).has_value());
  EXPECT_EQ(console.HeaderBitCells(), J1850HeaderBitCells(0x6C));
  EXPECT_EQ(update.Text(kTarget), "6A");
  console.OnTextChanged(kTarget, "10");
  EXPECT_EQ(J1850RecordFrameBytes(console.frame), (Bytes{0x6C, 0x10, 0xF1, 0x01, 0x00}));
  // A short frame grows to its header and the CRC place.
  console.OnTextChanged(kData, "");
  EXPECT_EQ(console.frame[1], 4);
  update = console.OnTextChanged(kId, "F8");
  EXPECT_EQ(console.frame[1], 4);
  EXPECT_EQ(console.OnHeaderBitClicked(9).Empty(), true);
}

TEST_P(J1850ConsoleFrame, SendFrameQueuesOnlyWhileAWorkerRunsAndNothingWaits) {
  UiUpdate refused = console.OnBnClickedSendFrame();
  ASSERT_EQ(refused.boxes.size(), 1u);
  EXPECT_EQ(refused.boxes[0].caption, texts::kNotConnectedCaption);
  EXPECT_EQ(g_SendFrameRequest.load(), 0);

  g_ProtocolRunning.store(1);
  EXPECT_TRUE(console.OnBnClickedSendFrame().Empty());
  EXPECT_EQ(g_SendFrameRequest.load(), 1);
  EXPECT_EQ(QueuedPacket(), Packet(0x00, 6, {First(), 0x6A, 0xF1, 0x01, 0x00}));
  // A second press while the first waits changes nothing.
  console.OnTextChanged(kData, "02");
  console.OnBnClickedSendFrame();
  EXPECT_EQ(QueuedPacket(), Packet(0x00, 6, {First(), 0x6A, 0xF1, 0x01, 0x00}));
}

TEST_P(J1850ConsoleFrame, KeepWakeSendsAtMostElevenBytesAndOnlyWhileAWorkerRuns) {
  console.OnTextChanged(kKeepWakeData, "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D");
  console.OnTimer(kKeepWakeTimerId);  // no worker: nothing
  EXPECT_EQ(g_SendFrameRequest.load(), 0);
  // No worker: the button does not start the timer either.
  console.OnBnClickedStartWakeMsg();
  EXPECT_FALSE(timers.IsRunning(kKeepWakeTimerId));

  g_ProtocolRunning.store(1);
  UiUpdate started = console.OnBnClickedStartWakeMsg();
  EXPECT_EQ(started.Text(kKeepWake), texts::kKeepWakeStop);
  EXPECT_EQ(timers.Period(kKeepWakeTimerId), 3000);
  console.OnTimer(kKeepWakeTimerId);
  EXPECT_EQ(QueuedPacket(), Packet(0x00, 12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  // A tick while the packet waits is skipped.
  console.OnTextChanged(kKeepWakeData, "68 6A F1 3F");
  console.OnTimer(kKeepWakeTimerId);
  EXPECT_EQ(QueuedPacket()[5], 12);
  g_SendFrameRequest.store(0);
  console.OnTimer(kKeepWakeTimerId);
  EXPECT_EQ(QueuedPacket(), Packet(0x00, 5, {0x68, 0x6A, 0xF1, 0x3F}));
  // An empty text is no frame.
  g_SendFrameRequest.store(0);
  console.OnTextChanged(kKeepWakeData, " ");
  console.OnTimer(kKeepWakeTimerId);
  EXPECT_EQ(g_SendFrameRequest.load(), 0);

  UiUpdate stopped = console.OnBnClickedStartWakeMsg();
  EXPECT_EQ(stopped.Text(kKeepWake), texts::kKeepWakeStart);
  EXPECT_FALSE(timers.IsRunning(kKeepWakeTimerId));
}

TEST_P(J1850ConsoleFrame, KeepWakePeriodIsValidatedAndStopResetsTheButton) {
  g_ProtocolRunning.store(1);
  console.OnTextChanged(kKeepWakePeriod, "");
  EXPECT_EQ(console.OnBnClickedStartWakeMsg().BoxTexts(), std::vector<std::string>{texts::kKeepWakeNoPeriod});
  console.OnTextChanged(kKeepWakePeriod, "0");
  EXPECT_EQ(console.OnBnClickedStartWakeMsg().BoxTexts(), std::vector<std::string>{texts::kKeepWakeNoPeriod});
  EXPECT_FALSE(timers.IsRunning(kKeepWakeTimerId));
  EXPECT_FALSE(console.KeepWakeOn());

  // Below the minimum: the timer runs with the minimum, and leaving the edit says so.
  console.OnTextChanged(kKeepWakePeriod, "5");
  console.OnBnClickedStartWakeMsg();
  EXPECT_EQ(timers.Period(kKeepWakeTimerId), kKeepWakeMinPeriodMs);
  UiUpdate left = console.OnFocusLost(kKeepWakePeriod, "5");
  EXPECT_EQ(left.Text(kKeepWakePeriod), std::to_string(kKeepWakeMinPeriodMs));
  EXPECT_EQ(left.BoxTexts(), std::vector<std::string>{texts::kKeepWakeMinimum});

  UiUpdate stopped = console.StopTimers();
  EXPECT_FALSE(timers.IsRunning(kKeepWakeTimerId));
  EXPECT_FALSE(console.KeepWakeOn());
  EXPECT_EQ(stopped.Text(kKeepWake), texts::kKeepWakeReset);
  EXPECT_EQ(stopped.Enabled(kKeepWake), false);
}

TEST_P(J1850ConsoleFrame, LoadingASettingKeepsTheFrameWithTheConsolidatedHeader) {
  console.OnTextChanged(kData, "3E");
  console.OnClicked(kOneByteHeader, true);
  UiUpdate update = console.OnLoadSetting(kJ1850Obd2Default);
  EXPECT_EQ(update.Checked(kConsolidatedHeader), true);
  EXPECT_EQ(console.frame[0] & kJ1850RecordOneByteHeader, 0);
  EXPECT_EQ(console.frame[4], First());
  EXPECT_EQ(update.Selection(kYzzIfrt[3]), 3);
  EXPECT_EQ(update.Text(kIdbuff), "F1 00 00 00 00 00 00 00 ");
}

INSTANTIATE_TEST_SUITE_P(BothModes, J1850ConsoleFrame, ::testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Pwm" : "Vpw"; });

}  // namespace
}  // namespace vq
