// The SCI console without a window: raw frames, the SCI modes, the frame-check bits it edits and
// the two it only shows, and its download.
#include <gtest/gtest.h>

#include "consoles/serial/sci_console.h"
#include "consoles/serial/kline_worker.h"
#include "tests/consoles/serial/uart_consoles_fixture.h"
#include "tests/support/board_packets.h"

namespace vq {
namespace {

using test::Bytes;
using namespace sci_ids;

class SciConsoleTest : public test::MailboxTest {
 protected:
  FakeConsoleTimers timers;
  SciConsole console{timers};
};

// Each queued packet is 0x57 0x3F, a two-byte length, a two-byte count and the data. The default
// five bytes give length 0x07, which is 2 + 5. The empty text gives length 2 and count 0. The lone
// digit in "A5 5" becomes the byte 0x05.
TEST_F(SciConsoleTest, RawFramesAsTyped) {
  const struct {
    const char* text;
    Bytes packet;
  } cases[] = {
      {nullptr, {0x57, 0x3F, 0x07, 0x00, 0x05, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55}},  // the default
      {"", {0x57, 0x3F, 0x02, 0x00, 0x00, 0x00}},
      {"A5 5", {0x57, 0x3F, 0x04, 0x00, 0x02, 0x00, 0xA5, 0x05}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "default");
    if (c.text) console.OnTextChanged(kData, c.text);
    EXPECT_TRUE(console.OnBnClickedSend().Empty());
    EXPECT_EQ(Queued(), c.packet);
    // Empties the mailbox so the next case's Send queues a fresh packet and Queued reads that one.
    WorkerTakes();
  }
  // 512 hex digits are 256 bytes. The console keeps 255, raises one box and shows 255 as the
  // length. The next Send then queues 4 header bytes, the 2-byte count and the 255 data bytes.
  const UiUpdate update = console.OnTextChanged(kData, std::string(256 * 2, 'C'));
  EXPECT_EQ(console.frame.size(), 255u);
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"MAX Length: 255 bytes!"});
  EXPECT_EQ(update.Text(kDlc), "255");
  console.OnBnClickedSend();
  EXPECT_EQ(Queued().size(), 4u + 2u + 255u);
}

TEST_F(SciConsoleTest, ModesAndFrameBits) {
  // Duplex and half duplex change only bit 0 of the start mode, from 0x84 to 0x85 and back.
  EXPECT_EQ(console.StartMode(), 0x84);
  console.OnClicked(kFmodDuplex, true);
  EXPECT_EQ(console.StartMode(), 0x85);
  console.OnClicked(kFmodHalfDuplex, true);
  EXPECT_EQ(console.StartMode(), 0x84);

  console.OnClicked(kRxByteCheck, true);
  console.OnClicked(kLastByteCheck, true);
  console.OnSelectionChanged(kOffset, 2);
  console.OnClicked(kFrameLength, true);
  console.OnSelectionChanged(kLrr, 3);
  console.OnSelectionChanged(kLenp, 1);
  // Read with the bit layout of the user-mode console's cases, 0x92 is 0x80 for RX byte check,
  // 0x10 for last byte check and offset 2. Likewise 0xB1 is 0x80 for frame length, 0x30 for LRR 3
  // and 0x01 for LENP 1.
  EXPECT_EQ(console.image.ufrmv, 0x92);
  EXPECT_EQ(console.image.uflencon, 0xB1);
  // CHKSUM and CHKMOD are shown, disabled, and change nothing.
  console.OnClicked(kChksum, true);
  console.OnSelectionChanged(kChkmod, 1);
  EXPECT_EQ(console.image.ufrmv, 0x92);
  EXPECT_EQ(console.image.uflencon, 0xB1);
  const UiUpdate shown = console.UpdateControls();
  EXPECT_EQ(shown.Enabled(kChksum), false);
  EXPECT_EQ(shown.Enabled(kChkmod), false);
  EXPECT_EQ(shown.Checked(kRxByteCheck), true);
  EXPECT_EQ(shown.Selection(kLrr), 3);
  // Each data byte is shown as two hex digits followed by a space.
  EXPECT_EQ(shown.Text(kData), "11 22 33 44 55 ");
}

class SciDownload : public test::BoardTest {};

TEST_F(SciDownload, NoBitAdjustNoInitialisation) {
  FakeConsoleTimers timers;
  SciConsole console{timers};
  console.image.SetPinselLow(0x1);  // "SCI (TX2 RX1)"
  g_SlowInitAddress = 0x77;
  ASSERT_EQ(console.WriteSCIRegisters(), 1);
  constexpr auto R = test::RegisterWritePacket;
  constexpr auto T = test::BlockWritePacket;
  const std::vector<Bytes> expected{
      R(0x17, 0x00), R(0x3B, 0xFF), R(0x05, 0x00), R(0x01, 0x95),
      R(0x42, 0), R(0x44, 55), R(0x45, 10), R(0x46, 20), R(0x48, 2),
      R(0x3C, 0x00),
      R(0x2D, 0x01), R(0x2E, 0x00), R(0x2F, 0x00), R(0x30, 0xFF),
      R(0x36, 0x00), R(0x37, 0x00), R(0x35, 0x00),
      T(0x2A, {0xEF, 0x00}),
  };
  // The whole write log is compared, so any added, dropped or reordered write fails. It has the
  // family's fixed prefix but no register 39, registers 32 to 34 or block 2B, unlike the user-mode
  // download.
  EXPECT_EQ(emu::Board().WrittenPackets(), expected);
  // This download leaves the slow-init address as it was set, where the user-mode download writes
  // its own value.
  EXPECT_EQ(g_SlowInitAddress.load(), 0x77);
}

}  // namespace
}  // namespace vq
