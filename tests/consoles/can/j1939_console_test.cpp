// The J1939 console's logic: its identifier, PDU and PGN views, the entry rules and clamps of its
// fields, the BAM switch, the download packet for packet and the long transfer as the worker
// sends it (copied at the press).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/console_table.h"
#include "consoles/can/j1939_console.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "tests/support/board_packets.h"
#include "tests/consoles/can/can_board_fixture.h"
#include "tests/support/exchange_loop_fixture.h"

namespace vq::test {
namespace {

using namespace j1939_ids;

// The fixture clears the process-wide flags so that a run or a queued request set in one test does
// not reach the next.
class J1939ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ProtocolRunning.store(0);
    g_MultiFrameSendPending.store(0);
  }
  void TearDown() override {
    g_ProtocolRunning.store(0);
    g_MultiFrameSendPending.store(0);
    g_SendFrameRequest.store(0);
  }
  FakeConsoleTimers timers_;
  J1939Console console_{timers_};
};

// Each case types an identifier and checks the stored value, the J1939 views and the text shown
// after focus loss.
TEST_F(J1939ConsoleTest, IdentifierFieldsAsTypedAndShown) {
  struct Case {
    const char* typed;
    uint32_t stored;
    const char* pdu;
    const char* priority;
    const char* dp;
    const char* pf;
    const char* ge;
    const char* da;
    const char* sa;
    const char* pgn;
  } cases[] = {
      // The reserved bit is written as 0.
      {"1FFFFFFF", 0x1DFFFFFF, "PDU2", "7", "1", "0xFF", "0xFF", "--", "0xFF", "0x01FFFF ( 131071 )"},
      // The default request.
      {"18EA00F9", 0x18EA00F9, "PDU1", "6", "0", "0xEA", "--", "0x00", "0xF9", "0x00EA00 ( 59904 )"},
      {"18FEEC00", 0x18FEEC00, "PDU2", "6", "0", "0xFE", "0xEC", "--", "0x00", "0x00FEEC ( 65260 )"},
      // PF 239 is the last PDU1 format; its PS is a destination, not part of the PGN.
      {"0CEF2A17", 0x0CEF2A17, "PDU1", "3", "0", "0xEF", "--", "0x2A", "0x17", "0x00EF00 ( 61184 )"},
      {"", 0, "PDU1", "0", "0", "0x00", "--", "0x00", "0x00", "0x000000 ( 0 )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const UiUpdate u = console_.OnTextChanged(kId, c.typed);
    EXPECT_EQ(console_.ctxb0.Identifier(), c.stored);
    EXPECT_TRUE(console_.ctxb0.IsExtended());
    EXPECT_EQ(console_.ctxb0.Dlc(), 8) << "the DLC is kept";
    EXPECT_EQ(u.Text(kPduFormat), c.pdu);
    EXPECT_EQ(u.Text(kPriority), c.priority);
    EXPECT_EQ(u.Text(kDp), c.dp);
    EXPECT_EQ(u.Text(kPf), c.pf);
    EXPECT_EQ(u.Text(kGe), c.ge);
    EXPECT_EQ(u.Text(kDa), c.da);
    EXPECT_EQ(u.Text(kSa), c.sa);
    EXPECT_EQ(u.Text(kPgn), c.pgn);
    // After focus loss the field shows the stored identifier as eight uppercase hex digits.
    char shown[9];
    std::snprintf(shown, sizeof shown, "%.8X", c.stored);
    EXPECT_EQ(console_.OnFocusLost(kId, c.typed).Text(kId), shown);
  }
}

TEST_F(J1939ConsoleTest, DefaultsShownAtFirstShow) {
  const UiUpdate u = console_.UpdateControls();
  EXPECT_EQ(u.Text(kId), "18EA00F9");
  EXPECT_EQ(u.Text(kData), "E0 FE 00 FF FF FF FF FF ");
  EXPECT_EQ(u.Text(kPduFormat), "PDU1");
  EXPECT_EQ(u.Text(kPgn), "0x00EA00 ( 59904 )");
  EXPECT_EQ(u.Text(kTpCmId), "1CEC00F9");
  // RTS control 0x10, size 0x17 = 23, high byte 00, 4 packets (23 bytes at 7 per packet, rounded
  // up), then FF and the PGN 0x00FEE3 low byte first.
  EXPECT_EQ(u.Text(kTpCmData), "10 17 00 04 FF E3 FE 00 ");
  EXPECT_EQ(u.Text(kMessageSize), "23");
  EXPECT_EQ(u.Text(kPacketCount), "4");
  EXPECT_EQ(u.Text(kTxPgn), "00FEE3");
  EXPECT_EQ(u.Text(kTpDtId), "1CEB00F9");
  EXPECT_EQ(u.Text(kCtsId[0]), "1CEC00F9");
  EXPECT_EQ(u.Text(kBsize), "16");
  EXPECT_EQ(u.Text(kT2), "250");
  EXPECT_EQ(u.Text(kTs), "100");
  EXPECT_EQ(u.Checked(kBam), false);
  EXPECT_EQ(u.Enabled(kTpCmDa), true);
  EXPECT_EQ(u.Text(kBufferLength), "256");
  // The buffer is shown seven bytes to a line.
  EXPECT_EQ(u.Text(kMessageBuffer)->substr(0, 22), "00 01 02 03 04 05 06 \n");
  // The controller groups are fixed; the 29-bit identifiers are the ones entered.
  EXPECT_EQ(u.Enabled(can_ids::kBitRate), false);
  EXPECT_EQ(u.Enabled(can_ids::kModeLoopback), false);
  EXPECT_EQ(u.Enabled(can_ids::kPtype), false);
  EXPECT_EQ(u.Selection(can_ids::kPtype), 2);
  EXPECT_EQ(u.Selection(can_ids::kBitRate), 2);
  EXPECT_EQ(u.Text(can_ids::kFilter29[0]), "0000F900");
  EXPECT_EQ(u.Text(can_ids::kFilter29[2]), "0F000000");
  EXPECT_EQ(u.Text(can_ids::kMask29[2]), "1FFFFFFF");
  // Disabled controls take no events.
  console_.OnSelectionChanged(can_ids::kBitRate, 0);
  EXPECT_EQ(CanBitRate(console_.image), 250000u);
}

TEST_F(J1939ConsoleTest, DataEntryWithAndWithoutFixedDlc) {
  // With a fixed DLC the frame is padded to eight bytes with the fill byte, FF by default.
  UiUpdate u = console_.OnTextChanged(kData, "01 02 03");
  EXPECT_EQ(console_.ctxb0.Dlc(), 8);
  EXPECT_EQ(u.Text(kDlc), "8");
  EXPECT_EQ(std::vector<uint8_t>(console_.ctxb0.data.begin(), console_.ctxb0.data.end()),
            (std::vector<uint8_t>{1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(console_.OnFocusLost(kData, "").Text(kData), "01 02 03 FF FF FF FF FF ");

  u = console_.OnTextChanged(kData, "01 02 03 04 05 06 07 08 09");
  EXPECT_EQ(u.BoxTexts(), std::vector<std::string>{"DLC Max : 8 bytes!"});
  EXPECT_EQ(u.Text(kData), "01 02 03 04 05 06 07 08 ");

  console_.OnTextChanged(kFillByte, "AA");
  // Unticking the fixed DLC lets the DLC follow the number of bytes typed.
  console_.OnClicked(kFixedDlc, false);
  u = console_.OnTextChanged(kData, "11 22");
  EXPECT_EQ(console_.ctxb0.Dlc(), 2);
  EXPECT_EQ(u.Text(kDlc), "2");
  // Ticking it fills the frame up at once.
  u = console_.OnClicked(kFixedDlc, true);
  EXPECT_EQ(u.Text(kDlc), "8");
  EXPECT_EQ(u.Text(kData), "11 22 AA AA AA AA AA AA ");
}

TEST_F(J1939ConsoleTest, MessageSizeSetsSizeAndPacketCount) {
  struct Case {
    const char* typed;
    uint8_t size;
    const char* packets;
    bool box;
  } cases[] = {{"253", 9, "2", true}, {"252", 252, "36", false}, {"9", 9, "2", false},
               {"7", 7, "1", false},  {"0", 0, "0", false},      {"x", 0, "0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const UiUpdate u = console_.OnTextChanged(kMessageSize, c.typed);
    EXPECT_EQ(console_.tpCm.data[1], c.size);
    EXPECT_EQ(console_.tpCm.data[2], 0x00);
    EXPECT_EQ(u.Text(kPacketCount), c.packets);
    EXPECT_EQ(std::to_string(console_.tpCm.data[3]), c.packets);
    EXPECT_EQ(u.BoxTexts().size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(u.BoxTexts()[0], " VQ2640，Valid Buffer Data len :252 bytes，MIN len :9 bytes");
      EXPECT_EQ(u.Text(kMessageSize), "9");
    }
    ASSERT_TRUE(u.Text(kTpCmData).has_value());
  }
  // Byte 7 keeps bit 0 of 0x03, giving CA FE 01. Bytes 1 to 3 are 00 from the last case's "x".
  const UiUpdate u = console_.OnTextChanged(kTxPgn, "03FECA");
  EXPECT_EQ(u.Text(kTpCmData), "10 00 00 00 FF CA FE 01 ") << "byte 7 keeps only bit 0";
}

TEST_F(J1939ConsoleTest, BamSwitchesTheDestinationAndControlByte) {
  console_.OnTextChanged(kTpCmDa, "3C");
  // TP.DT takes its destination from the TP.CM fields.
  EXPECT_EQ(J1939FieldsOf(console_.tpDt).ps, 0x3C) << "TP.DT follows the TP.CM addresses";
  // BAM sets bit 0x20 of ctrl[2] and control byte 0x20, and forces the destination to the global
  // 0xFF in both identifiers.
  UiUpdate u = console_.OnClicked(kBam, true);
  EXPECT_EQ(console_.ctrl[2] & 0x20, 0x20);
  EXPECT_EQ(console_.tpCm.data[0], 0x20);
  EXPECT_EQ(J1939FieldsOf(console_.tpCm).ps, 0xFF);
  EXPECT_EQ(J1939FieldsOf(console_.tpDt).ps, 0xFF);
  EXPECT_EQ(u.Text(kTpCmDa), "FF");
  EXPECT_EQ(u.Enabled(kTpCmDa), false);
  EXPECT_EQ(u.Text(kTpCmId), "1CECFFF9");
  EXPECT_EQ(u.Text(kTpDtId), "1CEBFFF9");
  EXPECT_EQ(u.Text(kTpCmData)->substr(0, 3), "20 ");

  // Unticking sets the destination to 00, not the 3C typed before BAM.
  u = console_.OnClicked(kBam, false);
  EXPECT_EQ(console_.ctrl[2] & 0x20, 0);
  EXPECT_EQ(console_.tpCm.data[0], 0x10);
  EXPECT_EQ(J1939FieldsOf(console_.tpCm).ps, 0x00);
  EXPECT_EQ(u.Text(kTpCmDa), "00");
  EXPECT_EQ(u.Enabled(kTpCmDa), true);

  u = console_.OnTextChanged(kTpCmSa, "80");
  EXPECT_EQ(u.Text(kTpCmId), "1CEC0080");
  EXPECT_EQ(u.Text(kTpDtSa), "80");
  u = console_.OnSelectionChanged(kTpCmPriority, 3);
  // Priority sits in bits 26–28: 3 << 26 = 0x0C000000. The TP.DT identifier keeps its own priority
  // 7.
  EXPECT_EQ(u.Text(kTpCmId), "0CEC0080");
  EXPECT_EQ(J1939FieldsOf(console_.tpDt).priority, 7) << "the TP.DT priority is its own";
  u = console_.OnTextChanged(kCtsDa[1], "21");
  EXPECT_EQ(u.Text(kCtsId[1]), "1CEC21F9");
}

TEST_F(J1939ConsoleTest, RegisterClampsShowTheirMessageOnce) {
  struct Case {
    int id;
    const char* typed;
    int stored;
    const char* box;
  } cases[] = {{kBsize, "300", 255, "BSIZE Maximum: 255"}, {kBsize, "0", 0, nullptr},
               {kT2, "256", 255, " MAX Value: 255"},       {kT3, "7", 7, nullptr},
               {kTr, "999", 255, " MAX Value: 255"},       {kTs, "12", 12, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.typed);
    const UiUpdate u = console_.OnTextChanged(c.id, c.typed);
    // The four timer fields are stored in the order T2, T3, Tr, Ts.
    const int stored = c.id == kBsize ? console_.ctrl[1]
                       : c.id == kT2  ? console_.timers[0]
                       : c.id == kT3  ? console_.timers[1]
                       : c.id == kTr  ? console_.timers[2]
                                      : console_.timers[3];
    EXPECT_EQ(stored, c.stored);
    if (c.box) {
      EXPECT_EQ(u.BoxTexts(), std::vector<std::string>{c.box});
      // The clamped field is rewritten as "255" along with its box.
      EXPECT_EQ(u.Text(c.id), "255");
    } else {
      EXPECT_TRUE(u.BoxTexts().empty());
    }
  }
  console_.OnSelectionChanged(kR0Fltn, 3);
  console_.OnSelectionChanged(kR1Fltn, 5);
  console_.OnSelectionChanged(kTxFltn, 7);
  console_.OnClicked(kBsm, true);
  EXPECT_EQ(console_.ctrl[0], 0x53);
  EXPECT_EQ(console_.ctrl[2], 0x17);
}

TEST_F(J1939ConsoleTest, MessageBufferHoldsAtMost256Bytes) {
  std::string text;
  for (int i = 0; i < 257; ++i) text += "AB ";
  // 257 bytes typed: the last is dropped, the length shows 256 and the text is rewritten seven
  // bytes to a line.
  UiUpdate u = console_.OnTextChanged(kMessageBuffer, text);
  EXPECT_EQ(u.BoxTexts(), std::vector<std::string>{"Buffer Data MAX Length: 256 bytes!"});
  EXPECT_EQ(console_.messageLength, 256);
  EXPECT_EQ(u.Text(kBufferLength), "256");
  // Rewritten seven bytes to a line.
  EXPECT_EQ(u.Text(kMessageBuffer)->substr(0, 22), "AB AB AB AB AB AB AB \n");
  // A newline separates bytes like a space does.
  u = console_.OnTextChanged(kMessageBuffer, "01 02\n03");
  EXPECT_TRUE(u.BoxTexts().empty());
  EXPECT_EQ(u.Text(kBufferLength), "3");
}

TEST_F(J1939ConsoleTest, SendNeedsARun) {
  // A connected device without a running worker still refuses both sends with the plug-in text.
  g_DeviceConnected.store(1);
  for (int id : {kSend, kSendMulti}) {
    const UiUpdate u = console_.OnButton(id);
    ASSERT_EQ(u.boxes.size(), 1u);
    EXPECT_EQ(u.boxes[0].text, kPlugInDeviceText);
    EXPECT_EQ(u.boxes[0].caption, "Device not Connect");
  }
  g_DeviceConnected.store(0);
  EXPECT_EQ(g_SendFrameRequest.load(), 0);
  EXPECT_EQ(g_MultiFrameSendPending.load(), 0);
  // The default-set button gives an empty update here.
  EXPECT_TRUE(console_.OnButton(kDefaultSet).Empty());
}

TEST_F(J1939ConsoleTest, LongTransferIsCopiedAtThePress) {
  g_ProtocolRunning.store(1);
  console_.OnBnClickedSendMultiFrm();
  ASSERT_EQ(g_MultiFrameSendPending.load(), 1);
  // Edits while it waits change nothing of what goes out, and a second press is ignored.
  console_.OnTextChanged(kMessageBuffer, "EE EE");
  console_.OnTextChanged(kMessageSize, "100");
  console_.OnBnClickedSendMultiFrm();
  EXPECT_EQ(g_CanLongTransfer.bufferBytes, 256);
  EXPECT_EQ(g_CanLongTransfer.buffer[0], 0x00);
  EXPECT_EQ(g_CanLongTransfer.buffer[255], 0xFF);
  // Here the remaining count is the TP.DT packet count, 4 for 23 bytes, not a byte count as on ISO
  // 15765.
  EXPECT_EQ(g_CanLongTransfer.remainingCount, 4);
  EXPECT_EQ(g_CanLongTransfer.firstFrameBlock, 0x22);
  EXPECT_TRUE(g_CanLongTransfer.withLongBuffer);
  EXPECT_EQ(CanFrameImage::Decode(g_CanLongTransfer.firstFrame.data()).Identifier(), 0x1CEC00F9u);
  // Byte 6 of the image is the first data byte, so byte 7 is the TP.CM message size 0x17 = 23.
  EXPECT_EQ(g_CanLongTransfer.firstFrame[6 + 1], 0x17);
}

// ---- On the emulated board (a silent bus: every reply is scripted) ------------------------------

std::vector<PacketBytes> J1939DefaultDownloadPackets() {
  // R and T build 4-byte register writes and block writes.
  constexpr auto R = RegisterWritePacket;
  constexpr auto T = BlockWritePacket;
  const PacketBytes zero{0, 0, 0, 0};
  const PacketBytes ones{0xFF, 0xFF, 0xFF, 0xFF};
  // 1CEB00F9 and 1CEC00F9, extended, DLC 8, data 00.
  const uint8_t none[8] = {};
  const auto tpDtBytes = CanFrameImage::Extended(0x1CEB00F9, 8, none).Bytes();
  const auto ctsBytes = CanFrameImage::Extended(0x1CEC00F9, 8, none).Bytes();
  const PacketBytes tpDt(tpDtBytes.begin(), tpDtBytes.end());
  const PacketBytes cts(ctsBytes.begin(), ctsBytes.end());
  // 21 register writes (entries 0–20) come first, then 17 block writes. Entries 19 and 20 are Ts
  // at 0x6A and Tr at 0x6B. Block 0x23 is the TP.DT image and blocks 0x24 and 0x25 are the CTS
  // images.
  return {R(0x17, 0xFC), R(0x3B, 0x00), R(0x05, 0x00), R(0x01, 0x95),
          R(0x12, 0x03), R(0x13, 0x00), R(0x1A, 0xC3), R(0x1B, 0xFC), R(0x1C, 0x05),
          R(0x1D, 0x07), R(0x1E, 0x00), R(0x1F, 0x10), R(0x20, 0xFF), R(0x21, 0xFF), R(0x22, 0xFF),
          R(0x28, 0x1F), R(0x29, 0xE2),
          // Ts (100) before Tr (100): the chip's order.
          R(0x68, 250), R(0x69, 250), R(0x6A, 100), R(0x6B, 100),
          T(0x09, {0x08, 0x00, 0x00, 0xFF}), T(0x0A, {0x08, 0x78, 0, 0}), T(0x0B, ones),
          T(0x0C, {0x08, 0x00, 0x00, 0xF9}), T(0x0D, {0x08, 0x00, 0x00, 0xFF}), T(0x0E, {0x08, 0x78, 0, 0}),
          T(0x0F, {0x08, 0x00, 0x00, 0xFF}), T(0x10, zero), T(0x11, zero), T(0x12, zero), T(0x13, zero),
          T(0x1C, ones), T(0x1D, ones),
          T(0x34, {0x00, 0x10, 0x00, 0x00}), T(0x23, tpDt), T(0x24, cts), T(0x25, cts)};
}

class J1939BoardTest : public CanBoardFixture {
 protected:
  FakeConsoleTimers timers_;
  J1939Console console_{timers_};
};

// Tr and Ts get different values so the expected list can swap entries 19 and 20 and show which
// timer goes where.
TEST_F(J1939BoardTest, DefaultDownloadPacketForPacket) {
  // Tr and Ts told apart, so their order shows.
  console_.OnTextChanged(kTr, "101");
  console_.OnTextChanged(kTs, "102");
  std::vector<PacketBytes> expected = J1939DefaultDownloadPackets();
  expected[19] = RegisterWritePacket(0x6A, 102);
  expected[20] = RegisterWritePacket(0x6B, 101);
  ASSERT_EQ(console_.WriteJ1939Registers(), 1);
  EXPECT_EQ(board().WrittenPackets(), expected);

  board().ClearLog();
  // The 21st write is Tr at 0x6B; the 20 writes before it are logged and nothing after.
  board().FailWrite(21, emu::FaultKind::kFailAtOnce);  // R 0x6B
  EXPECT_EQ(console_.WriteJ1939Registers(), 0);
  EXPECT_EQ(board().WrittenPackets().size(), 20u) << "nothing after the failed write";
}

TEST_F(J1939BoardTest, WorkerSendsTheLongTransferThroughCtxb4) {
  StartHeld(console_.Worker());
  console_.OnBnClickedSendMultiFrm();
  board().HoldReads(false);
  // The block write to 0x22, the J1939 first-frame block, is the last write of the transfer.
  ASSERT_TRUE(board().WaitForWrite([](const Packet& p) { return p.size() >= 2 && p[0] == 0x54 && p[1] == 0x22; },
                                   kWaitMs));
  LetPassesRun(2);
  StopWorker();

  const auto packets = board().WrittenPackets();
  size_t at = 0;
  while (at < packets.size() && !(packets[at].size() >= 2 && packets[at][0] == 0x57)) ++at;
  ASSERT_LT(at + 2, packets.size());
  // 0x57 ('W') is the long-buffer data write: a 4-byte header plus 256 bytes.
  EXPECT_EQ(packets[at].size(), 260u) << "'W' 0x3E with 256 bytes";
  EXPECT_EQ(packets[at][1], 0x3E);
  // The register write carries the remaining count 4, the TP.DT packet count.
  EXPECT_EQ(Packet(packets[at + 1].begin(), packets[at + 1].begin() + 3), (Packet{0x52, 0x2B, 0x04}));
  // The TP.CM block write carries the console's TP.CM image after its 4-byte header, and that
  // image is also the first trace row.
  const Packet tpCm(packets[at + 2].begin() + 4, packets[at + 2].end());
  const auto written = console_.tpCm.Bytes();
  EXPECT_EQ(tpCm, Packet(written.begin(), written.end()));
  EXPECT_EQ(g_MultiFrameSendPending.load(), 0);
  ASSERT_GE(g_TraceCount.load(), 1);
  const MessageRecord first = Row(0);
  EXPECT_EQ(first.direction, 0);
  EXPECT_EQ(first.info, 16);
  EXPECT_EQ(std::memcmp(first.data, console_.tpCm.Bytes().data(), 16), 0);
}

TEST_F(J1939BoardTest, WorkerFailuresUseTheConsoleTexts) {
  StartHeld(console_.Worker());
  console_.OnBnClickedSendMultiFrm();
  // Write 1 is the busy read and write 2 is the long buffer.
  board().FailWrite(2, emu::FaultKind::kFailAtOnce);  // after the busy bit's read: the long buffer
  board().HoldReads(false);
  WaitForWorkerEnd();
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  ASSERT_FALSE(boxes_->Texts().empty());
  // The J1939 worker reports failures with the J1939 console's own message texts rather than the
  // ISO 15765 ones.
  EXPECT_EQ(boxes_->Texts().back(), "设备出现通信错误停止! write wrlong buff");
}

}  // namespace
}  // namespace vq::test
