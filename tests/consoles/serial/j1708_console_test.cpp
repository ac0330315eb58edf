// The J1708 console without a window: the message with its checksum options, the entry fields
// and the message period that goes to register 0x3C.
#include <gtest/gtest.h>

#include "consoles/serial/j1708_console.h"
#include "tests/consoles/serial/uart_consoles_fixture.h"

namespace vq {
namespace {

using test::Bytes;
using namespace j1708_ids;

TEST(J1708Frame, MidDataAndChecksumOptions) {
  // The data bytes 0A..11 sum to 0x6C, and the MID 0x10 brings the sum to 0x7C. That is the
  // plain-sum checksum, and its two's complement is 0x100-0x7C = 0x84.
  const Bytes data{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11};
  const struct {
    const char* name;
    uint8_t mid;
    Bytes data;
    bool encs, csm;
    Bytes expected;
  } cases[] = {
      {"two's complement", 0x10, data, true, true, {0x10, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x84}},
      {"plain sum", 0x10, data, true, false, {0x10, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x7C}},
      {"no checksum", 0x10, data, false, true, {0x10, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11}},
      {"MID only", 0x80, {}, true, true, {0x80, 0x80}},
      {"sum 0", 0x80, {0x80}, true, true, {0x80, 0x80, 0x00}},
  };
  // Without ENCS no checksum byte is appended. For MID 0x80 with data 0x80, the sum is 0x100, so
  // the checksum is 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes frame = J1708Frame(c.mid, c.data, c.encs, c.csm);
    EXPECT_EQ(frame, c.expected);
    // Only the two's-complement option makes the whole message sum to 0 modulo 256.
    if (c.encs && c.csm) {
      EXPECT_EQ(test::Sum(frame), 0) << "a J1708 message sums to 0";
    }
  }
}

class J1708ConsoleTest : public test::MailboxTest {
 protected:
  // Declared before console so it exists when console is constructed with it.
  FakeConsoleTimers timers;
  J1708Console console{timers};
};

TEST_F(J1708ConsoleTest, DefaultsQueueTheMessageWithChecksum84) {
  EXPECT_EQ(console.UpdateControls().Text(kChecksum), "84");
  EXPECT_TRUE(console.OnBnClickedSend().Empty());
  // The ten-byte message gives a length word of 0x0C (10+2) and a frame count of 0x0A.
  EXPECT_EQ(Queued(), (Bytes{0x57, 0x3F, 0x0C, 0x00, 0x0A, 0x00, 0x10, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10,
                             0x11, 0x84}));
  WorkerTakes();
  g_ProtocolRunning = 0;
  // With no worker, Send shows the not-connected box and leaves the mailbox empty.
  const UiUpdate refused = console.OnBnClickedSend();
  ASSERT_EQ(refused.boxes.size(), 1u);
  EXPECT_EQ(refused.boxes[0].caption, "Device not Connect");
  EXPECT_TRUE(Queued().empty());
}

TEST_F(J1708ConsoleTest, ChecksumControls) {
  // Item 0 selects the plain sum and clears bit 3 of uflencon. Item 1 selects the two's complement
  // again.
  EXPECT_EQ(console.OnSelectionChanged(kCsm, 0).Text(kChecksum), "7C");
  EXPECT_EQ(console.image.uflencon & 0x08, 0);
  EXPECT_EQ(console.OnSelectionChanged(kCsm, 1).Text(kChecksum), "84");
  // ENCS off: "-", the stored checksum kept, 9 bytes without a checksum.
  EXPECT_EQ(console.OnClicked(kEncs, false).Text(kChecksum), "-");
  EXPECT_EQ(console.checksum, 0x84);
  console.OnBnClickedSend();
  EXPECT_EQ(Queued(), (Bytes{0x57, 0x3F, 0x0B, 0x00, 0x09, 0x00, 0x10, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11}));
  WorkerTakes();
  console.OnClicked(kEncs, true);
  // MID 0x80 gives a sum of 0x6C+0x80 = 0xEC, so the two's complement is 0x14.
  EXPECT_EQ(console.OnTextChanged(kMid, "80").Text(kChecksum), "14");
  UiUpdate update = console.OnTextChanged(kData, "");
  EXPECT_EQ(update.Text(kDlc), "0");
  console.OnBnClickedSend();
  // With empty data the message is the MID and its checksum, so the length word is 4 and the count
  // is 2.
  EXPECT_EQ(Queued(), (Bytes{0x57, 0x3F, 0x04, 0x00, 0x02, 0x00, 0x80, 0x80}));
}

TEST_F(J1708ConsoleTest, DataLimitAndMessagePeriod) {
  // 512 hex digits are 256 bytes, which is cut to 255.
  const UiUpdate update = console.OnTextChanged(kData, std::string(256 * 2, '7'));
  EXPECT_EQ(console.data.size(), 255u);
  EXPECT_EQ(update.BoxTexts(), std::vector<std::string>{"Frame Length must <256"});
  EXPECT_EQ(update.Text(kDlc), "255");
  EXPECT_EQ(update.Text(kData)->size(), 255u * 3);
  // The selected item index is stored ORed with 0x80, so item 7 gives 0x87.
  console.OnSelectionChanged(kMessagePeriod, 7);
  EXPECT_EQ(console.messagePeriod, 0x87);
  console.OnSelectionChanged(kMessagePeriod, 2);
  EXPECT_EQ(console.messagePeriod, 0x82);
  console.OnSelectionChanged(kMessagePeriod, 9);  // no such item
  EXPECT_EQ(console.messagePeriod, 0x82);
}

}  // namespace
}  // namespace vq
