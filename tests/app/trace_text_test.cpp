// The monitor's texts: the list's columns, the .txt line and the detail dialog's fields.
#include "app/trace_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "device/frame_layouts.h"

namespace vq {
namespace {

// The record is zero-filled, including data and every field a case leaves alone, so unset bytes
// are known zeros. Number 1 and time 1000 are the values the expected detail and .txt texts show.
MessageRecord BlankRecord() {
  MessageRecord r;
  std::memset(&r, 0, sizeof r);
  r.number = 1;
  r.time = 1000;
  return r;
}

// A UART-engine byte frame; `direction` 0 sent, 1 received.
MessageRecord ByteFrame(uint8_t direction, uint8_t initKind, std::initializer_list<uint8_t> bytes) {
  MessageRecord r = BlankRecord();
  r.busType = kBusUart;
  r.direction = direction;
  // The byte count and the init kind are packed into info by KLineFrameHeader::Make. The bytes
  // fill data from index 0.
  r.info = KLineFrameHeader::Make(static_cast<uint16_t>(bytes.size()), initKind).word;
  std::copy(bytes.begin(), bytes.end(), r.data);
  return r;
}

MessageRecord CanRecord(const CanFrameImage& frame) {
  MessageRecord r = BlankRecord();
  r.busType = kBusCan;
  r.direction = 1;
  // Encode lays the frame image out in data. That is where the CAN formatters read the identifier,
  // DLC and data bytes, and the corrupt-record test later edits those bytes.
  frame.Encode(r.data);
  return r;
}

// A J1850 event: flags byte, frame bytes (CRC last), then IFR bytes.
MessageRecord J1850Record(uint8_t flags, std::vector<uint8_t> frame, std::vector<uint8_t> ifr = {}) {
  MessageRecord r = BlankRecord();
  r.busType = kBusJ1850;
  // Bit 7 of the flags decides the direction. Bit 0 set shows PWM instead of VPW, and bit 2 (0x04)
  // adds the NB:1 mark.
  r.direction = (flags & 0x80) ? 1 : 0;
  r.data[0] = flags;
  // The IFR count goes in the high nibble and the frame length in the low nibble. For example, a
  // 6-byte frame with 1 IFR byte gives 0x16.
  r.data[1] = static_cast<uint8_t>(ifr.size() << 4 | frame.size());
  r.data[3] = 0x20;
  std::copy(frame.begin(), frame.end(), r.data + 4);
  std::copy(ifr.begin(), ifr.end(), r.data + 4 + frame.size());
  return r;
}

MessageRecord ErrorRecord() {
  MessageRecord r = BlankRecord();
  r.busType = kBusError;
  r.direction = 1;
  r.data[3] = 0x30;
  const uint8_t flags[] = {0x01, 0x0A, 0x20, 0xB3, 0xFF};
  // The five flag bytes sit at data[4..8]. The detail dialog labels them in order as UERRF, JERRF
  // and CINTF0 to CINTF2.
  std::memcpy(r.data + 4, flags, 5);
  return r;
}

MessageRecord FastInitFrame() {
  MessageRecord r = ByteFrame(0, kInitFast, {0xC1, 0x33, 0xF1, 0x81, 0x66});
  // Both times show in the data text as "LT= 25 MS HT= 25 MS".
  r.fastInitLow = 25;
  r.fastInitHigh = 25;
  return r;
}

MessageRecord SlowInitReply(uint8_t error) {
  // The first byte is the error code, and 0 shows as INIT=OK. The third byte 0xEF shows as BRG=
  // 239, and the last two bytes are the keyword.
  return ByteFrame(1, kInitSlow, {error, 0x00, 0xEF, 0x00, 0x00, 0x08, 0x08});
}

MessageRecord SlowInitSent() {
  MessageRecord r = ByteFrame(0, kInitSlow, {0x81});
  // The address shows as "ADDR= 0X33" ahead of the sent byte.
  r.slowInitAddress = 0x33;
  return r;
}

// How often `part` occurs in `text`.
size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search resumes after each match, so overlapping occurrences are counted once.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
    ++count;
  }
  return count;
}

// ---- The list's columns ----------------------------------------------------------------------

struct ListCase {
  const char* name;
  MessageRecord record;
  const char* bus;
  const char* length;
  const char* data;
  const char* status;
};

std::vector<ListCase> ListCases() {
  MessageRecord checked = ByteFrame(1, kInitNone, {0x83, 0xF1, 0x11, 0xC1, 0xEF});
  // This bit makes received UART frames show " CS:1" in the status column. Sent frames show a
  // single space whether or not it is set.
  checked.info |= 0x0800;
  MessageRecord checkedSent = checked;
  checkedSent.direction = 0;
  const uint8_t obd[] = {0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  const uint8_t reply[] = {0x03, 0x41, 0x00};
  MessageRecord unknown = BlankRecord();
  // Bus type 15 matches no bus, so the bus, length and data columns all show "-".
  unknown.busType = 15;
  // J1850 lengths read as total bytes (data bytes). The data bytes leave out the header and the
  // CRC: 6 - 3 - 1 = 2 for a three-byte header. A first header byte with bit 4 set, or flag 0x08,
  // gives a one-byte header, so 3 - 1 - 1 = 1. Frame bytes are padded so "CRC:" always starts at
  // column 39.
  return {
      {"FastInitSent", FastInitFrame(), "UART", "5",
       "FAST INIT:LT= 25 MS HT= 25 MS  DATA: C1 33 F1 81 66 ", " "},
      {"SlowInitOk", SlowInitReply(0), "UART", "7", "INIT=OK; BRG= 239 KEYWORD: 08 08", " "},
      {"SlowInitError", SlowInitReply(0x1A), "UART", "7", "INIT ERROR : 1A BRG= 239 KEYWORD: 08 08",
       " "},
      {"SlowInitErrorNoLeadingZero", SlowInitReply(0x05), "UART", "7",
       "INIT ERROR : 5 BRG= 239 KEYWORD: 08 08", " "},
      {"SlowInitSent", SlowInitSent(), "UART", "1", " SLOW INIT; ADDR= 0X33 DATA: 81 ", " "},
      {"EcuInitActive", ByteFrame(1, kInitEcuSeen, {0x55}), "UART", "1", "ECU INIT ACTIVE", " "},
      {"ReceivedChecksumBit", checked, "UART", "5", "83 F1 11 C1 EF ", " CS:1"},
      {"SentShowsNoChecksum", checkedSent, "UART", "5", "83 F1 11 C1 EF ", " "},
      {"ReceivedChecksumClear", ByteFrame(1, kInitNone, {0x0a}), "UART", "1", "0A ", " CS:0"},
      {"StandardCan", CanRecord(CanFrameImage::Standard(0x7E8, 3, reply)), "CAN", "3",
       "ID:      7E8    DATA: 03 41 00 ", ""},
      {"StandardCanLeadingZeros", CanRecord(CanFrameImage::Standard(0x00A, 0, nullptr)), "CAN", "0",
       "ID:      00A    DATA: ", ""},
      {"ExtendedCan", CanRecord(CanFrameImage::Extended(0x18DB33F1, 8, obd)), "CAN", "8",
       "ID: 18DB33F1    DATA: 02 01 00 00 00 00 00 00 ", ""},
      {"ExtendedCanLeadingZeros", CanRecord(CanFrameImage::Extended(0x000001FF, 1, obd)), "CAN", "1",
       "ID: 000001FF    DATA: 02 ", ""},
      {"StandardRemote", CanRecord(CanFrameImage::Standard(0x7DF, 8, nullptr, true)), "CAN", "8",
       "ID:      7DF    REMOTE", ""},
      {"ExtendedRemote", CanRecord(CanFrameImage::Extended(0x18DAF110, 2, nullptr, true)), "CAN", "2",
       "ID: 18DAF110    REMOTE", ""},
      {"J1850Vpw", J1850Record(0x80, {0x68, 0x6A, 0xF1, 0x01, 0x00, 0x17}), "J1850", "6(2)",
       "VPW: 68 6A F1 01 00                    CRC:17", ""},
      {"J1850VpwIfr", J1850Record(0x84, {0x68, 0x6A, 0xF1, 0x01, 0x00, 0x17}, {0x41}), "J1850",
       "7(2)", "VPW: 68 6A F1 01 00                    CRC:17--NB:1--IFR: 41 ", ""},
      {"J1850PwmIfr", J1850Record(0x81, {0x61, 0x6A, 0xF1, 0x01, 0x00, 0xd3}, {0xF1, 0xab}), "J1850",
       "8(2)", "PWM: 61 6A F1 01 00                    CRC:D3--IFR: F1 AB ", ""},
      {"J1850OneByteHeaderFlag", J1850Record(0x08, {0x6A, 0x01, 0x02, 0x55}), "J1850", "4(2)",
       "VPW: 6A 01 02                          CRC:55", ""},
      {"J1850OneByteHeaderBit4", J1850Record(0x00, {0x1B, 0x01, 0x55}), "J1850", "3(1)",
       "VPW: 1B 01                             CRC:55", ""},
      {"ErrorFlags", ErrorRecord(), "-", "-", "ERROR FLAG:01 0A 20 B3 FF ", ""},
      {"UnknownBus", unknown, "-", "-", "-", ""},
  };
}

class ListColumns : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListColumns, ShowTheRecordLikeTheMonitor) {
  const ListCase& c = GetParam();
  // Passing the record's own time as the previous time makes the relative time " +0". Columns 6
  // and 7 are the data and status texts.
  const TraceRowTexts row = FormatTraceRow(c.record, c.record.time);
  EXPECT_EQ(row.bus, c.bus);
  EXPECT_EQ(row.length, c.length);
  EXPECT_EQ(row.data, c.data);
  EXPECT_EQ(row.status, c.status);
  // The column formatters give the row's texts.
  EXPECT_EQ(FormatBusText(c.record), c.bus);
  EXPECT_EQ(FormatLengthText(c.record), c.length);
  EXPECT_EQ(FormatDataText(c.record), c.data);
  EXPECT_EQ(FormatStatusText(c.record), c.status);
  EXPECT_EQ(row.Column(6), row.data);
  EXPECT_EQ(row.Column(7), row.status);
}

INSTANTIATE_TEST_SUITE_P(Records, ListColumns, ::testing::ValuesIn(ListCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TraceRow, NumberDirectionTimeAndRelativeTime) {
  MessageRecord r = FastInitFrame();
  r.number = 123456;
  r.time = 5000;
  // Columns 0 to 4 are number, direction, time, relative time and bus. The relative time is the
  // record's time minus the previous time, e.g. 5000 - 4750 = 250.
  TraceRowTexts row = FormatTraceRow(r, 5000);
  EXPECT_EQ(row.Column(0), "123456");
  EXPECT_EQ(row.Column(1), "OUT");
  EXPECT_EQ(row.Column(2), "5000");
  EXPECT_EQ(row.Column(3), " +0");
  EXPECT_EQ(row.Column(4), "UART");

  r.direction = 1;
  row = FormatTraceRow(r, 4750);
  EXPECT_EQ(row.direction, "IN");
  EXPECT_EQ(row.relativeTime, " +250");
  // An older previous time than the record's shows a negative difference after the "+".
  EXPECT_EQ(FormatTraceRow(r, 5010).relativeTime, " +-10");
  // Times are signed 32-bit numbers, and the difference survives the clock's wrap.
  r.time = 0xFFFFFFF6u;
  EXPECT_EQ(FormatTraceRow(r, 0xFFFFFFF6u).time, "-10");
  r.time = 5;
  // 5 - 0xFFFFFFFB wraps to 10 in 32-bit arithmetic. Column 8 lies past the eight columns and
  // gives an empty text.
  EXPECT_EQ(FormatTraceRow(r, 0xFFFFFFFBu).relativeTime, " +10");
  EXPECT_EQ(row.Column(8), "");
}

TEST(TraceRowColors, SentRedReceivedBlackErrorsOnPink) {
  MessageRecord sent = FastInitFrame();
  MessageRecord received = SlowInitReply(0);
  const TraceRowColors s = TraceRowColorsFor(sent);
  const TraceRowColors r = TraceRowColorsFor(received);
  const TraceRowColors e = TraceRowColorsFor(ErrorRecord());
  // Sent and received rows differ only in text colour and share one background. An error record
  // keeps the received text colour and only changes the background.
  EXPECT_EQ(s.text, 0x0000FFu);
  EXPECT_EQ(s.background, 0xFFFFFFu);
  EXPECT_EQ(r.text, 0x000000u);
  EXPECT_EQ(r.background, 0xFFFFFFu);
  EXPECT_EQ(e.text, 0x000000u);
  EXPECT_EQ(e.background, 0xDCDCFFu);
}

TEST(TraceColumns, HeadersWidthsAndAlignments) {
  const char* headers[] = {" SN", "DIR", "System Time(ms)", " Rela.Time", "BUS", "DLC", "    DATA", " STAT"};
  const int widths[] = {60, 60, 120, 100, 60, 80, 550, 200};
  const ColumnAlign aligns[] = {ColumnAlign::kCenter, ColumnAlign::kCenter, ColumnAlign::kCenter,
                                ColumnAlign::kLeft,   ColumnAlign::kLeft,   ColumnAlign::kCenter,
                                ColumnAlign::kLeft,   ColumnAlign::kLeft};
  // Index i here is the same index that TraceRowTexts::Column uses for the row's texts.
  for (int i = 0; i < 8; ++i) {
    EXPECT_STREQ(kTraceColumns[i].header, headers[i]) << i;
    EXPECT_EQ(kTraceColumns[i].width, widths[i]) << i;
    EXPECT_EQ(kTraceColumns[i].align, aligns[i]) << i;
  }
}

// ---- Corrupt records: counts bounded by the record ------------------------------------------

TEST(CorruptRecords, CountsNeverReachPastTheRecord) {
  // A byte count of 511 shows the 260 bytes the record holds.
  MessageRecord big = BlankRecord();
  big.busType = kBusUart;
  big.direction = 1;
  // An info of 0x01FF claims 511 bytes. The formatters cap the count at the 260 bytes of data, and
  // fastInitLow, set to 0xCD just after, must not leak into the text.
  big.info = 0x01FF;
  std::memset(big.data, 0xAB, sizeof big.data);
  big.fastInitLow = 0xCD;  // the bytes after the data must never show
  std::string all;
  for (int i = 0; i < 260; ++i) all += "AB ";
  EXPECT_EQ(FormatDataText(big), all);
  EXPECT_EQ(FormatLengthText(big), "260");
  const TraceDetailTexts detail = FormatTraceDetail(big);
  EXPECT_EQ(detail.dlc, "260");
  EXPECT_EQ(CountOf(detail.data, "AB"), 260u);
  EXPECT_EQ(CountOf(detail.data, "CD"), 0u);

  // A J1850 length nibble of 15 is cut to 12, leaving no room for IFR bytes.
  MessageRecord j = J1850Record(0x80, {0x68, 0x6A, 0xF1, 1, 2, 3, 4, 5, 6, 7, 8, 0x99});
  // 0xFF claims 15 frame bytes and 15 IFR bytes. The frame is cut to 12, giving 12 - 3 - 1 = 8
  // data bytes, and leaves 0 bytes of room for IFR.
  j.data[1] = 0xFF;
  EXPECT_EQ(FormatLengthText(j), "12(8)");
  EXPECT_EQ(FormatDataText(j), "VPW: 68 6A F1 01 02 03 04 05 06 07 08  CRC:99");
  // Eleven frame bytes fill 5 + 11 * 3 = 38 characters. One pad space then puts "CRC:" at 39.
  EXPECT_EQ(FormatDataText(j).find("CRC:"), 39u);
  EXPECT_EQ(FormatTraceDetail(j).data, "01 02 03 04 05 06 07 08 ");

  // IFR bytes are cut to what fits after the frame in the 12 frame bytes.
  MessageRecord ifr = J1850Record(0x81, {0x61, 0x6A, 0xF1, 1, 2, 3, 4, 5, 6, 0x99}, {0x11, 0x22});
  // 0xFA claims a 10-byte frame, giving 10 - 3 - 1 = 6 data bytes. Only 2 IFR bytes fit in the 12,
  // so the length shows 12.
  ifr.data[1] = 0xFA;  // 15 IFR bytes claimed, 2 fit
  EXPECT_EQ(FormatLengthText(ifr), "12(6)");
  EXPECT_EQ(FormatDataText(ifr), "PWM: 61 6A F1 01 02 03 04 05 06        CRC:99--IFR: 11 22 ");

  // An empty J1850 frame has no CRC and no data bytes.
  MessageRecord empty = J1850Record(0x80, {});
  EXPECT_EQ(FormatLengthText(empty), "0(0)");
  // With no frame bytes there is no header to show. The CRC prints as "-", and the padding still
  // places "CRC:" at its usual column.
  EXPECT_EQ(FormatDataText(empty), "VPW:                                   CRC:-");
  EXPECT_EQ(FormatTraceDetail(empty).dlc, "0");
  EXPECT_EQ(FormatTraceDetail(empty).crc, "-");
  EXPECT_EQ(FormatTraceDetail(empty).data, "");

  // A DLC of 15 shows the 8 data bytes of the image.
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
  MessageRecord can = CanRecord(CanFrameImage::Standard(0x123, 8, bytes));
  // Setting the low nibble of data[4] makes the image's DLC 15. The formatters stop at 8 bytes, so
  // 0xEE at data[14] never shows.
  can.data[4] |= 0x0F;
  can.data[14] = 0xEE;  // spare bytes after the data
  EXPECT_EQ(FormatDataText(can), "ID:      123    DATA: 01 02 03 04 05 06 07 08 ");
  EXPECT_EQ(FormatTraceDetail(can).data, "01 02 03 04 05 06 07 08 ");
}

// ---- The .txt line ----------------------------------------------------------------------------

TEST(TxtLine, FixedWidthColumnsThenTheListsTexts) {
  MessageRecord r = ByteFrame(0, kInitNone, {0x81, 0x10, 0xF1, 0x81, 0x03});
  r.number = 1;
  r.time = 1000;
  // The number, direction, time, bus and length come first as fixed-width, right-aligned fields.
  // The list's data text follows, and the status column is not added.
  EXPECT_EQ(FormatTxtLine(r), "       1   OUT         1000   UART       5   81 10 F1 81 03 ");

  const uint8_t reply[] = {0x03, 0x41, 0x00};
  MessageRecord can = CanRecord(CanFrameImage::Standard(0x7E8, 3, reply));
  can.number = 123456;
  can.time = 0xFFFFFFFFu;
  // A time of 0xFFFFFFFF is printed as the signed value -1.
  EXPECT_EQ(FormatTxtLine(can), "   123456    IN           -1    CAN        3   ID:      7E8    DATA: 03 41 00 ");

  MessageRecord j = J1850Record(0x80, {0x68, 0x6A, 0xF1, 0x01, 0x00, 0x17});
  EXPECT_EQ(FormatTxtLine(j),
            "       1    IN         1000   J1850    6(2)   VPW: 68 6A F1 01 00                    CRC:17");
  EXPECT_EQ(FormatTxtLine(ErrorRecord()),
            "       1    IN         1000     -         -   ERROR FLAG:01 0A 20 B3 FF ");
  EXPECT_EQ(FormatTxtLine(ByteFrame(1, kInitEcuSeen, {0})),
            "       1    IN         1000   UART       1   ECU INIT ACTIVE");
}

// ---- The detail dialog -------------------------------------------------------------------------

struct DetailCase {
  const char* name;
  MessageRecord record;
  TraceDetailTexts expected;
};

// Detail fields are number, direction, bus, header, dlc, crc and data. For J1850, dlc counts data
// bytes only. CAN headers show a standard identifier as three digits and an extended one as four
// spaced bytes. The ECU-init text keeps mixed case, unlike the list's. Any bus type without its
// own format is shown as an error report.
std::vector<DetailCase> DetailCases() {
  const uint8_t obd[] = {0x02, 0x01, 0x0d, 0, 0, 0, 0, 0};
  const uint8_t reply[] = {0x03, 0x41, 0x00};
  MessageRecord sent = FastInitFrame();
  MessageRecord unknown = ErrorRecord();
  unknown.busType = 9;
  // {number, direction, bus, header, dlc, crc, data}
  return {
      {"FastInitSent", sent,
       {"1", "OUT", "UART", "-", "5", "-", "FAST INIT:LT= 25 MS HT= 25 MS  DATA: C1 33 F1 81 66 "}},
      {"SlowInitOk", SlowInitReply(0),
       {"1", "IN", "UART", "-", "-", "-", "INIT=OK; BRG= 239 KEYWORD: 08 08"}},
      {"SlowInitError", SlowInitReply(0xE2),
       {"1", "IN", "UART", "-", "-", "-", "INIT ERROR : E2 BRG= 239 KEYWORD: 08 08"}},
      {"SlowInitSent", SlowInitSent(),
       {"1", "OUT", "UART", "-", "1", "-", " SLOW INIT; ADDR= 0X33 DATA: 81 "}},
      {"EcuInitActiveKeepsItsCase", ByteFrame(1, kInitEcuSeen, {0x55}),
       {"1", "IN", "UART", "-", "-", "-", "Ecu Init active"}},
      {"ExtendedCan", CanRecord(CanFrameImage::Extended(0x18DB33F1, 8, obd)),
       {"1", "IN", "CAN", " 18 DB 33 F1", "8", "-", "02 01 0D 00 00 00 00 00 "}},
      {"StandardCan", CanRecord(CanFrameImage::Standard(0x7E8, 3, reply)),
       {"1", "IN", "CAN", " 7E8", "3", "-", "03 41 00 "}},
      {"StandardRemote", CanRecord(CanFrameImage::Standard(0x07F, 0, nullptr, true)),
       {"1", "IN", "CAN", " 07F", "0", "-", "REMOTE"}},
      {"ExtendedRemote", CanRecord(CanFrameImage::Extended(0x00DAF110, 1, nullptr, true)),
       {"1", "IN", "CAN", " 00 DA F1 10", "1", "-", "REMOTE"}},
      {"VpwThreeByteHeader", J1850Record(0x80, {0x68, 0x6A, 0xF1, 0x01, 0x00, 0x17}),
       {"1", "IN", "J1850", " VPW: 68 6A F1", "2", "17", "01 00 "}},
      {"VpwIfr", J1850Record(0x84, {0x68, 0x6A, 0xF1, 0x01, 0x00, 0x17}, {0x41}),
       {"1", "IN", "J1850", " VPW: 68 6A F1", "2", "17", "01 00       NB:1      IFR: 41 "}},
      {"PwmIfr", J1850Record(0x01, {0x61, 0x6A, 0xF1, 0x01, 0x00, 0xd3}, {0xF1, 0x0b}),
       {"1", "OUT", "J1850", " PWM: 61 6A F1", "2", "D3", "01 00       IFR: F1 0B "}},
      {"OneByteHeader", J1850Record(0x00, {0x1B, 0x01, 0x02, 0x55}),
       {"1", "OUT", "J1850", " VPW: 1B ", "2", "55", "01 02 "}},
      {"ErrorReport", ErrorRecord(),
       {"1", "IN", "ERROR Flag", "-", "-", "-",
        "UERRF: 0x01 \r\nJERRF: 0x0A \r\nCINTF0: 0x20 \r\nCINTF1: 0xB3 \r\nCINTF2: 0xFF "}},
      {"UnknownBusIsAnErrorReport", unknown,
       {"1", "IN", "ERROR Flag", "-", "-", "-",
        "UERRF: 0x01 \r\nJERRF: 0x0A \r\nCINTF0: 0x20 \r\nCINTF1: 0xB3 \r\nCINTF2: 0xFF "}},
  };
}

class DetailFields : public ::testing::TestWithParam<DetailCase> {};

TEST_P(DetailFields, SplitTheRecord) {
  const DetailCase& c = GetParam();
  const TraceDetailTexts d = FormatTraceDetail(c.record);
  EXPECT_EQ(d.number, c.expected.number);
  EXPECT_EQ(d.direction, c.expected.direction);
  EXPECT_EQ(d.bus, c.expected.bus);
  EXPECT_EQ(d.header, c.expected.header);
  EXPECT_EQ(d.dlc, c.expected.dlc);
  EXPECT_EQ(d.crc, c.expected.crc);
  EXPECT_EQ(d.data, c.expected.data);
}

INSTANTIATE_TEST_SUITE_P(Records, DetailFields, ::testing::ValuesIn(DetailCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Detail, ByteFramesRun32BytesToALine) {
  MessageRecord r = BlankRecord();
  r.busType = kBusUart;
  r.direction = 1;
  r.info = KLineFrameHeader::Make(40, kInitNone).word;
  for (int i = 0; i < 60; ++i) r.data[i] = static_cast<uint8_t>(i);
  // Detail data runs 32 bytes to a line, with five extra spaces after each line's 16th byte. Lines
  // are joined by "\r\n", and the last line has no break, so 40 bytes give lines of 32 and 8.
  const TraceDetailTexts d = FormatTraceDetail(r);
  std::string line1, line2;
  for (int i = 0; i < 32; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%.2X ", i);
    line1 += hex;
    if (i == 15) line1 += "     ";
  }
  for (int i = 32; i < 40; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%.2X ", i);
    line2 += hex;
  }
  EXPECT_EQ(d.data, line1 + "\r\n" + line2);
  EXPECT_EQ(d.dlc, "40");

  // 48 bytes: the second line has its wider gap after its 16th byte too.
  r.info = KLineFrameHeader::Make(50, kInitNone).word;
  // With 50 bytes the second line holds bytes 32 to 49. Its gap comes after 16 * 3 characters and
  // before byte 0x30, and there is no second break.
  const std::string text = FormatTraceDetail(r).data;
  const size_t lineBreak = text.find("\r\n");
  ASSERT_NE(lineBreak, std::string::npos);
  EXPECT_EQ(text.substr(lineBreak + 2 + 16 * 3, 7), "     30");
  EXPECT_EQ(text.find("\r\n", lineBreak + 2), std::string::npos);
}

TEST(Detail, FastInitPrefixOnlyForSentFastInitFrames) {
  MessageRecord received = FastInitFrame();
  received.direction = 1;
  // The FAST INIT prefix needs both a sent frame and the fast init kind. A received fast-init
  // frame and a sent user-init frame show only their bytes.
  EXPECT_EQ(FormatTraceDetail(received).data, "C1 33 F1 81 66 ");
  EXPECT_EQ(FormatDataText(received), "C1 33 F1 81 66 ");
  MessageRecord userInit = FastInitFrame();
  userInit.info = KLineFrameHeader::Make(5, kInitUser).word;
  EXPECT_EQ(FormatDataText(userInit), "C1 33 F1 81 66 ");
}

}  // namespace
}  // namespace vq
