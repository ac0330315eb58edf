/*
 * Builds the device's packed words and bytes by hand and reads them back through their decoders.
 * It covers the CAN frame image's three words, the kind and direction of 16-byte event records,
 * the bounded lengths of a J1850 record, the fields of the K-line header word, and how
 * ClassifyReply bounds every count by the bytes actually read. Most tests loop over a table of
 * cases, with SCOPED_TRACE naming the failing one.
 */
#include "device/frame_layouts.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace vq {
namespace {

// ---- CanFrameImage ------------------------------------------------------------------------

struct CanCase {
  // Each case pairs a built image with the three words it must hold and the values its accessors
  // must read back.
  const char* name;
  CanFrameImage image;
  uint16_t word0, word1, word2;
  bool extended;
  bool remote;
  uint32_t identifier;
};

TEST(CanFrameImage, EncodesIdentifiersDlcAndRemoteBits) {
  // Worked layout from the first case: 0x18DB33F1 splits into its top 11 bits, 0x636, and its low
  // 18 bits, 0x333F1. The top bits sit from bit 2 of word 0, with bit 0 set for extended (0x636 <<
  // 2 | 1 = 0x18D9). The upper twelve low bits fill word 1 (0x0CCF), the lower six fill bits 10 to
  // 15 of word 2 (0x31 << 10 = 0xC400), and DLC 8 sits in word 2's low nibble.
  const CanCase cases[] = {
      {"OBD extended 18DB33F1", CanFrameImage::Extended(0x18DB33F1, 8, nullptr), 0x18D9, 0x0CCF, 0xC408, true,
       false, 0x18DB33F1},
      {"OBD standard 7DF", CanFrameImage::Standard(0x7DF, 8, nullptr), 0x1F7C, 0x0000, 0x0008, false, false, 0x7DF},
      {"extended remote", CanFrameImage::Extended(0x18DB33F1, 0, nullptr, true), 0x18D9, 0x0CCF, 0xC600, true, true,
       0x18DB33F1},
      {"standard remote", CanFrameImage::Standard(0x7DF, 0, nullptr, true), 0x1F7E, 0x0000, 0x0000, false, true,
       0x7DF},
      {"out-of-range bits dropped", CanFrameImage::Standard(0xFFFF, 0x1F, nullptr), 0x1FFC, 0x0000, 0x000F, false,
       false, 0x7FF},
  };
  // Remote frames add 0x0200 to word 2 when extended and 0x0002 to word 0 when standard.
  // Out-of-range input is masked: identifier 0xFFFF to 0x7FF (word 0 becomes 0x1FFC) and DLC 0x1F
  // to 0xF.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.image.word0, c.word0);
    EXPECT_EQ(c.image.word1, c.word1);
    EXPECT_EQ(c.image.word2, c.word2);
    EXPECT_EQ(c.image.IsExtended(), c.extended);
    EXPECT_EQ(c.image.IsRemote(), c.remote);
    EXPECT_EQ(c.image.Identifier(), c.identifier);
    // No case sets a kind, so the kind nibble at the top of word 1 reads 0.
    EXPECT_EQ(c.image.KindNibble(), 0);
  }
}

TEST(CanFrameImage, RemoteBitBelongsToTheFrameKind) {
  // Extended frames use word 2 bit 9; word 0 bit 1 is then no remote flag, and the other way round.
  CanFrameImage f;
  // Bit 0 marks the frame extended, so bit 1 set in word 0 is not read as remote; only word 2 bit
  // 9 (0x0200) is.
  f.word0 = static_cast<uint16_t>(0x0001 | (0x636 << 2) | 0x0002);
  EXPECT_FALSE(f.IsRemote());
  f.word2 = 0x0200;
  EXPECT_TRUE(f.IsRemote());
  // With bit 0 clear the frame is standard, and only word 0 bit 1 counts as the remote flag; word
  // 2 bit 9, still set here, is then ignored.
  f.word0 = static_cast<uint16_t>(0x7DF << 2);
  EXPECT_FALSE(f.IsRemote());
  f.word0 |= 0x0002;
  EXPECT_TRUE(f.IsRemote());
}

TEST(CanFrameImage, BytesAreLittleEndianAndDecodeBack) {
  const uint8_t data[8] = {0x02, 0x01, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00};
  const auto image = CanFrameImage::Extended(0x18DB33F1, 8, data);
  // Bytes lays out the three words little-endian, then the eight data bytes, so 0x18D9 becomes D9
  // 18.
  const std::array<uint8_t, 16> bytes = image.Bytes();
  const std::array<uint8_t, 16> expected = {0xD9, 0x18, 0xCF, 0x0C, 0x08, 0xC4, 0x02, 0x01,
                                            0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  EXPECT_EQ(bytes, expected);
  const auto back = CanFrameImage::Decode(bytes.data());
  EXPECT_EQ(back.Identifier(), 0x18DB33F1u);
  EXPECT_EQ(back.Dlc(), 8);
  EXPECT_EQ(back.data[2], 0x0C);
  // A short DLC copies only its bytes.
  const auto shortFrame = CanFrameImage::Standard(0x7E8, 2, data);
  EXPECT_EQ(shortFrame.data[1], 0x01);
  EXPECT_EQ(shortFrame.data[2], 0x00);
}

// ---- Event records ------------------------------------------------------------------------

TEST(EventRecord, KindGivesBusTypeAndDirection) {
  // Byte 3's high nibble is the kind: 2 is J1850, 3 is an error record, and every other kind shown
  // counts as CAN. In these cases only the J1850 kind takes its direction from byte 0 bit 7; the
  // others read as received.
  struct Case {
    uint8_t byte0;
    uint8_t byte3;
    uint8_t busType;
    uint8_t direction;
  } cases[] = {
      {0x80, 0x20, kBusJ1850, 1},  // J1850 received
      {0x00, 0x2F, kBusJ1850, 0},  // J1850 sent
      {0x00, 0x30, kBusError, 1},
      {0x00, 0x00, kBusCan, 1},
      {0x00, 0x50, kBusCan, 1},  // unknown kinds are CAN frames
      {0x80, 0xF0, kBusCan, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "byte3 " << int(c.byte3));
    uint8_t record[16] = {};
    record[0] = c.byte0;
    record[3] = c.byte3;
    EXPECT_EQ(EventRecordBusType(record), c.busType);
    EXPECT_EQ(EventRecordDirection(record), c.direction);
    const DeviceEventRecord value = DeviceEventRecord::Decode(record);
    EXPECT_EQ(value.Kind(), c.byte3 >> 4);
    EXPECT_EQ(value.BusType(), c.busType);
    EXPECT_EQ(value.Direction(), c.direction);
  }
  // Kind nibble 5 decodes as a CAN frame with that nibble kept in word 1.
  uint8_t record[16] = {0xD9, 0x18, 0xCF, 0x5C, 0x08, 0xC4};
  const auto image = CanFrameImage::Decode(record);
  EXPECT_EQ(image.KindNibble(), 5);
  EXPECT_EQ(image.Eid(), 0x333F1u);
}

// ---- J1850FrameRecord -----------------------------------------------------------------------

TEST(J1850FrameRecord, HeaderLengthAndBoundedLengths) {
  struct Case {
    const char* name;
    uint8_t flags;
    uint8_t lengths;
    uint8_t firstHeaderByte;
    uint8_t headerLength;
    uint8_t frameLength;
    uint8_t ifrCount;
  } cases[] = {
      {"three-byte header", 0x80, 0x16, 0x68, 3, 6, 1},
      {"flag bit 3", 0x88, 0x04, 0x68, 1, 4, 0},
      {"header byte bit 4", 0x80, 0x04, 0x10, 1, 4, 0},
      {"length nibble above 12", 0x80, 0x0F, 0x68, 3, 12, 0},
      {"IFR bounded by the room left", 0x80, 0xF9, 0x68, 3, 9, 3},
  };
  // Header length is 3 unless flag bit 3 (0x88) or bit 4 of the first header byte (0x10) makes it
  // 1. Frame length is capped at 12, and the IFR count at the room left: lengths 0xF9 give frame 9
  // and IFR 15, cut to 12 - 9 = 3.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t record[16] = {};
    record[0] = c.flags;
    record[1] = c.lengths;
    // Byte 1 holds the frame length in its low nibble and the IFR count in its high nibble; byte 3
    // set to 0x20 gives kind 2, a J1850 record.
    record[3] = 0x20;
    record[4] = c.firstHeaderByte;
    J1850FrameRecord view{record};
    EXPECT_EQ(view.HeaderLength(), c.headerLength);
    EXPECT_EQ(view.FrameLength(), c.frameLength);
    EXPECT_EQ(view.IfrCount(), c.ifrCount);
    EXPECT_LE(view.FrameLength() + view.IfrCount(), 12);
  }
}

// ---- KLineFrameHeader ---------------------------------------------------------------------

TEST(KLineFrameHeader, FieldsOfTheWord) {
  struct Case {
    uint16_t word;
    uint16_t count;
    bool checksum;
    uint8_t kind;
    bool slave;
  } cases[] = {
      {0x2005, 5, false, kInitSlow, false},
      {0x1005, 5, false, kInitFast, false},
      {0x0807, 7, true, kInitNone, false},
      {0x8008, 8, false, kInitNone, true},
      {0x7000, 0, false, kInitEcuSeen, false},
      {0x0104, 260, false, kInitNone, false},
  };
  // The count is in bits 0 to 8 (0x0104 is 260), checksum status in bit 11 (0x0800), init kind in
  // bits 12 to 14 and slave-response-requested in bit 15.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word);
    KLineFrameHeader h{c.word};
    EXPECT_EQ(h.Count(), c.count);
    EXPECT_EQ(h.ChecksumStatus(), c.checksum);
    EXPECT_EQ(h.InitKind(), c.kind);
    EXPECT_EQ(h.SlaveResponseRequested(), c.slave);
  }
  // Make joins count and kind, so 5 with slow init gives 0x2005.
  EXPECT_EQ(KLineFrameHeader::Make(5, kInitSlow).word, 0x2005);
  EXPECT_EQ(KLineFrameHeader::Make(7, kInitNone).word, 0x0007);
  // Bits 9 and 10 stay 0 and the kind stays in its three bits.
  EXPECT_EQ(KLineFrameHeader::Make(0xFFFF, 0x0F).word, 0x71FF);
}

// ---- Replies ------------------------------------------------------------------------------

TEST(ClassifyReply, CountsAreBoundedByWhatWasRead) {
  struct Case {
    const char* name;
    uint8_t flags;
    uint16_t word;
    int bytesRead;
    ReplyPacket::Kind kind;
    size_t frameBytes;
    size_t recordCount;
  } cases[] = {
      {"negative", 0x10, 0x0005, -1, ReplyPacket::Kind::kTooShort, 0, 0},
      {"head cut", 0x10, 0x0005, 3, ReplyPacket::Kind::kTooShort, 0, 0},
      {"empty poll", 0x00, 0x0000, 4, ReplyPacket::Kind::kEmpty, 0, 0},
      {"frame flag, word 0", 0x10, 0x0000, 268, ReplyPacket::Kind::kEmpty, 0, 0},
      {"slow-init frame", 0x10, 0x2005, 9, ReplyPacket::Kind::kByteFrame, 5, 0},
      {"frame longer than read", 0x10, 0x0064, 14, ReplyPacket::Kind::kByteFrame, 10, 0},
      {"frame count above 260", 0x10, 0x01FF, 268, ReplyPacket::Kind::kByteFrame, 260, 0},
      {"three records", 0x00, 0x0003, 4 + 48, ReplyPacket::Kind::kEventRecords, 0, 3},
      {"records above 16", 0x80, 0x0014, 268, ReplyPacket::Kind::kEventRecords, 0, 16},
      {"records above what was read", 0x00, 0x0003, 4 + 2 * 16 + 5, ReplyPacket::Kind::kEventRecords, 0, 2},
      {"records claimed, none read", 0x00, 0xFFFF, 4, ReplyPacket::Kind::kEventRecords, 0, 0},
  };
  // Worked bounds: fewer than four bytes read is too short. Frame bytes are the word's count cut
  // to what follows the head (14 - 4 = 10) and to 260. A record count is cut to 16 and to the
  // whole records read, so 4 + 32 + 5 bytes give 2.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t reply[268] = {};
    reply[1] = c.flags;
    WriteLe16(reply + 2, c.word);
    const ReplyPacket v = ClassifyReply(reply, c.bytesRead);
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(v.frameBytes, c.frameBytes);
    EXPECT_EQ(v.recordCount, c.recordCount);
    if (c.kind != ReplyPacket::Kind::kTooShort) {
      EXPECT_EQ(v.payload, reply + 4);
      // Whatever the kind, the payload starts after the 4-byte head, and every counted byte lies
      // within the bytes read.
      EXPECT_LE(4 + v.frameBytes + v.recordCount * kEventRecordSize, static_cast<size_t>(c.bytesRead));
    }
  }
}

TEST(ClassifyReply, FlagsAreReadEvenFromAShortReply) {
  const uint8_t reply[4] = {0x00, 0x88, 0x00, 0x00};
  // With two bytes read, the flags in byte 1 (0x88: protection and TX done) are still taken
  // although the reply is too short; with one byte read the flags are 0.
  const ReplyPacket cut = ClassifyReply(reply, 2);
  EXPECT_EQ(cut.kind, ReplyPacket::Kind::kTooShort);
  EXPECT_TRUE(cut.Protection());
  EXPECT_TRUE(cut.TxDone());
  EXPECT_EQ(ClassifyReply(reply, 1).flags, 0);
  const ReplyPacket whole = ClassifyReply(reply, 4);
  // A full head with word 0 is empty, yet its flags still count.
  EXPECT_EQ(whole.kind, ReplyPacket::Kind::kEmpty);
  EXPECT_TRUE(whole.Protection());
}

}  // namespace
}  // namespace vq
