/*
 * Turns one trace record into the texts the monitor shows, branching on the record's bus type to a
 * per-bus formatter (byte frames of the UART engine, J1850, CAN, error reports). The list columns
 * and the .txt line share the same length and data formatters, while the detail dialog uses its
 * own fill functions built from the same hex helpers. Each byte count read from a record is
 * bounded before bytes are read: the UART count by the data area, CAN data by 8. Texts are
 * upper-cased after assembly, so literal words in them change case too.
 */
#include "app/trace_text.h"

#include <algorithm>
#include <cstdio>

#include "device/frame_layouts.h"

namespace vq {

// Order matches TraceRowTexts::Column, so header i describes the text returned for column i.
const TraceColumn kTraceColumns[8] = {
    {" SN", 60, ColumnAlign::kCenter},
    {"DIR", 60, ColumnAlign::kCenter},
    {"System Time(ms)", 120, ColumnAlign::kCenter},
    {" Rela.Time", 100, ColumnAlign::kLeft},
    {"BUS", 60, ColumnAlign::kLeft},
    {"DLC", 80, ColumnAlign::kCenter},
    {"    DATA", 550, ColumnAlign::kLeft},
    {" STAT", 200, ColumnAlign::kLeft},
};

namespace {

constexpr size_t kDataBytes = sizeof(MessageRecord{}.data);  // 260

// Appends two upper-case hexadecimal digits ("%.2X").
void AppendHex2(std::string& out, uint8_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  // A uint8_t shifted right by 4 is 0..15, so both lookups stay inside the 16 digits; 0x3C gives
  // "3C".
  out.push_back(kDigits[value >> 4]);
  out.push_back(kDigits[value & 0xF]);
}

// Appends each byte as two hexadecimal digits followed by a blank.
void AppendHexBytes(std::string& out, const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    AppendHex2(out, bytes[i]);
    out.push_back(' ');
  }
}

template <typename... Args>
void AppendFormat(std::string& out, const char* format, Args... args) {
  char buffer[64];
  // snprintf returns the length it would have needed, so the append is capped at the 63 characters
  // the buffer really holds; an error (negative) or empty result appends nothing.
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  if (n > 0) out.append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

// Only ASCII a..z change; hex digits are already upper case, so this mainly affects literal words,
// e.g. "Fast INIT" becomes "FAST INIT".
void UpperCase(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

// Any direction other than 0 counts as received here, while FormatStatusText tests for exactly 1.
bool IsSent(const MessageRecord& r) { return r.direction == 0; }

// The byte count of a UART-engine frame, bounded to the record's data area: a corrupt header
// (count 261..511) never makes a formatter read past the record.
size_t ByteFrameCount(const MessageRecord& r) {
  return std::min<size_t>(KLineFrameHeader{r.info}.Count(), kDataBytes);
}

uint8_t InitKind(const MessageRecord& r) { return KLineFrameHeader{r.info}.InitKind(); }

// The BRG a slow-initialisation reply measured (data bytes 2 and 3, little-endian).
unsigned SlowInitBrg(const MessageRecord& r) { return ReadLe16(r.data + 2); }

// "INIT=OK; BRG= ..." or "INIT ERROR : ..." of a received slow-initialisation reply (mixed case).
std::string SlowInitReplyText(const MessageRecord& r) {
  std::string text;
  if (IsSlowInitSuccess(r)) {
    text = "INIT=OK; BRG= ";
  } else {
    text = "INIT ERROR : ";
    // The error code is printed in hex without padding, so 0x05 shows as "5".
    AppendFormat(text, "%X", static_cast<unsigned>(r.data[0]));
    text += " BRG= ";
  }
  // The BRG is printed in decimal, unlike the key word bytes after it.
  AppendFormat(text, "%u", SlowInitBrg(r));
  text += " KeyWord: ";
  AppendHex2(text, r.data[5]);
  text += " ";
  AppendHex2(text, r.data[6]);
  return text;
}

// " SLOW INIT; ADDR= 0x.. Data: " and the frame bytes of a sent slow-initialisation frame.
std::string SlowInitSentText(const MessageRecord& r) {
  std::string text = " SLOW INIT; ADDR= 0x";
  AppendHex2(text, r.slowInitAddress);
  text += " Data: ";
  AppendHexBytes(text, r.data, ByteFrameCount(r));
  return text;
}

// "Fast INIT:LT= .. ms HT= .. ms  Data: " ahead of a sent fast-initialisation frame, else nothing.
std::string FastInitPrefix(const MessageRecord& r) {
  std::string text;
  if (IsSent(r) && InitKind(r) == kInitFast) {
    text = "Fast INIT:LT= ";
    AppendFormat(text, "%u", static_cast<unsigned>(r.fastInitLow));
    text += " ms HT= ";
    AppendFormat(text, "%u", static_cast<unsigned>(r.fastInitHigh));
    text += " ms  Data: ";
  }
  return text;
}

std::string ByteFrameDataText(const MessageRecord& r) {
  const uint8_t kind = InitKind(r);
  // Slow and ECU-seen frames have their own texts; every other kind, fast or none, falls through
  // to the plain hex dump, with FastInitPrefix adding text only for a sent fast frame.
  if (kind == kInitSlow) return IsSent(r) ? SlowInitSentText(r) : SlowInitReplyText(r);
  if (kind == kInitEcuSeen) return "Ecu Init active";
  std::string text = FastInitPrefix(r);
  AppendHexBytes(text, r.data, ByteFrameCount(r));
  return text;
}

std::string J1850DataText(const MessageRecord& r) {
  const J1850FrameRecord frame{r.data};
  const size_t length = frame.FrameLength();  // at most 12
  std::string text = frame.Pwm() ? "PWM: " : "VPW: ";
  // The last frame byte is the CRC, so it is left out here and printed after the padding; "VPW: "
  // plus three bytes is 14 characters, padded with 25 blanks to column 39.
  if (length > 0) AppendHexBytes(text, frame.Frame(), length - 1);
  if (text.size() < 39) text.append(39 - text.size(), ' ');
  text += "CRC:";
  if (length > 0) {
    AppendHex2(text, frame.Frame()[length - 1]);
  } else {
    text += "-";  // an empty frame has no CRC byte
  }
  const size_t ifr = frame.IfrCount();  // bounded to what fits after the frame
  if (ifr != 0) {
    // The normalisation bit is shown only for VPW frames.
    if (!frame.Pwm()) {
      text += "--NB:";
      text += frame.NormalisationBit() ? '1' : '0';
    }
    text += "--IFR: ";
    AppendHexBytes(text, frame.Ifr(), ifr);
  }
  return text;
}

std::string ErrorReportDataText(const MessageRecord& r) {
  std::string text = "ERROR Flag:";
  // Bytes 4..8 are the five flag bytes, the same ones FillErrorDetail labels one per line.
  AppendHexBytes(text, r.data + 4, 5);
  return text;
}

// Data bytes of a CAN frame: the DLC, at most the 8 bytes the image holds.
size_t CanDataCount(const CanFrameImage& can) { return std::min<size_t>(can.Dlc(), 8); }

std::string CanDataText(const MessageRecord& r) {
  const CanFrameImage can = CanFrameImage::Decode(r.data);
  std::string text = "ID: ";
  if (can.IsExtended()) {
    // Both branches give the identifier the same width: "ID: " plus 8 digits, or "ID: " plus 5
    // blanks and 3 digits, 12 characters each.
    AppendFormat(text, "%.8X", static_cast<unsigned>(can.Identifier()));
  } else {
    text += "     ";
    AppendFormat(text, "%.3X", static_cast<unsigned>(can.Sid()));
  }
  if (can.IsRemote()) {
    text += "    Remote";
  } else {
    text += "    DATA: ";
    AppendHexBytes(text, can.data.data(), CanDataCount(can));
  }
  return text;
}

// Data bytes of a J1850 frame between its header and its CRC; 0 for a frame too short to have any.
int J1850DataByteCount(const J1850FrameRecord& frame) {
  // Length less header less the CRC byte; a 7-byte frame with a 3-byte header has 3 data bytes,
  // and a frame of length 0 would give -4, clamped to 0.
  const int count = frame.FrameLength() - frame.HeaderLength() - 1;
  return std::max(count, 0);
}

}  // namespace

std::string FormatBusText(const MessageRecord& record) {
  switch (record.busType) {
    case kBusCan: return "CAN";
    case kBusUart: return "UART";
    case kBusJ1850: return "J1850";
    default: return "-";
  }
}

std::string FormatLengthText(const MessageRecord& record) {
  std::string text;
  switch (record.busType) {
    case kBusUart:
      AppendFormat(text, "%u", static_cast<unsigned>(ByteFrameCount(record)));
      break;
    case kBusJ1850: {
      const J1850FrameRecord frame{record.data};
      // Total bytes on the bus (frame plus IFR) and, in brackets, the data bytes: a 7-byte frame
      // with a 3-byte header and one IFR byte gives "8(3)".
      AppendFormat(text, "%u(%d)", static_cast<unsigned>(frame.IfrCount() + frame.FrameLength()),
                   J1850DataByteCount(frame));
      break;
    }
    case kBusCan:
      // The raw DLC is shown, whereas the data text stops at 8 bytes.
      AppendFormat(text, "%u", static_cast<unsigned>(CanFrameImage::Decode(record.data).Dlc()));
      break;
    default: text = "-"; break;
  }
  return text;
}

std::string FormatDataText(const MessageRecord& record) {
  std::string text;
  switch (record.busType) {
    case kBusUart: text = ByteFrameDataText(record); break;
    case kBusJ1850: text = J1850DataText(record); break;
    case kBusError: text = ErrorReportDataText(record); break;
    case kBusCan: text = CanDataText(record); break;
    default: text = "-"; break;
  }
  // Applies to every bus, so "Ecu Init active" reads "ECU INIT ACTIVE" in the list, while the
  // detail dialog keeps its case.
  UpperCase(text);
  return text;
}

std::string FormatStatusText(const MessageRecord& record) {
  if (record.busType != kBusUart) return std::string();
  const KLineFrameHeader header{record.info};
  // A checksum flag is shown only for received frames with no initialisation; other UART rows get
  // one blank and other buses an empty text.
  if (header.InitKind() == kInitNone && record.direction == 1) {
    return header.ChecksumStatus() ? " CS:1" : " CS:0";
  }
  return " ";
}

const std::string& TraceRowTexts::Column(int column) const {
  // An index outside 0..7 returns this static empty string, so the reference stays valid after the
  // call.
  static const std::string kNone;
  switch (column) {
    case 0: return number;
    case 1: return direction;
    case 2: return time;
    case 3: return relativeTime;
    case 4: return bus;
    case 5: return length;
    case 6: return data;
    case 7: return status;
    default: return kNone;
  }
}

TraceRowTexts FormatTraceRow(const MessageRecord& record, uint32_t previousTime) {
  TraceRowTexts row;
  row.number = std::to_string(record.number);
  row.direction = IsSent(record) ? "OUT" : "IN";
  // Both times are cast to int32_t, so a stamp above 2^31 shows negative; for the difference,
  // previous 4294967291 and current 5 wrap to 10, giving " +10".
  row.time = std::to_string(static_cast<int32_t>(record.time));
  // The difference of two wrapping millisecond stamps, as a signed number.
  row.relativeTime = " +" + std::to_string(static_cast<int32_t>(record.time - previousTime));
  row.bus = FormatBusText(record);
  row.length = FormatLengthText(record);
  row.data = FormatDataText(record);
  row.status = FormatStatusText(record);
  return row;
}

TraceRowColors TraceRowColorsFor(const MessageRecord& record) {
  // In 0x00BBGGRR, 0x0000FF is red, so sent rows get red text on white; error rows are black on
  // 0xDCDCFF, whatever their direction.
  if (record.busType == kBusError) return TraceRowColors{0x000000, 0xDCDCFF};
  return TraceRowColors{IsSent(record) ? 0x0000FFu : 0x000000u, 0xFFFFFF};
}

std::string FormatTxtLine(const MessageRecord& record) {
  std::string line;
  // Three characters per data byte (two digits and a blank) plus room for the fixed columns ahead
  // of the data.
  line.reserve(64 + 3 * kDataBytes);
  AppendFormat(line, "   %5d", record.number);
  line += "   ";
  line += IsSent(record) ? "OUT" : " IN";
  AppendFormat(line, "   %10d", static_cast<int32_t>(record.time));
  line += "   ";
  switch (record.busType) {
    case kBusCan: line += " CAN "; break;
    case kBusUart: line += "UART"; break;
    case kBusJ1850: line += "J1850"; break;
    default: line += "  -  "; break;
  }
  const std::string length = FormatLengthText(record);
  // Right-aligns the length in 8 characters; a longer text is not cut.
  if (length.size() < 8) line.append(8 - length.size(), ' ');
  line += length;
  line += "   ";
  line += FormatDataText(record);
  return line;
}

namespace {

// A UART frame has no separate header or CRC field, so both show "-".
void FillByteFrameDetail(const MessageRecord& r, TraceDetailTexts& d) {
  d.header = "-";
  d.crc = "-";
  const uint8_t kind = InitKind(r);
  const size_t n = ByteFrameCount(r);
  if (kind == kInitSlow) {
    if (IsSent(r)) {
      d.data = SlowInitSentText(r);
      d.dlc = std::to_string(n);
    } else {
      d.data = SlowInitReplyText(r);
      d.dlc = "-";
    }
    UpperCase(d.data);
    return;
  }
  if (kind == kInitEcuSeen) {
    d.data = "Ecu Init active";  // keeps its mixed case here
    d.dlc = "-";
    return;
  }
  // 32 bytes to a line, with a wider gap after the 16th byte of each line.
  std::string text = FastInitPrefix(r);
  // With 40 bytes, five extra blanks follow byte 16, "\r\n" follows byte 32, and bytes 33..40
  // start the next line.
  for (size_t i = 0; i < n; ++i) {
    AppendHex2(text, r.data[i]);
    text.push_back(' ');
    const size_t done = i + 1;
    if (done % 32 == 16) text += "     ";
    if (done % 32 == 0) text += "\r\n";
  }
  UpperCase(text);
  d.data = std::move(text);
  d.dlc = std::to_string(n);
}

void FillCanDetail(const MessageRecord& r, TraceDetailTexts& d) {
  const CanFrameImage can = CanFrameImage::Decode(r.data);
  d.crc = "-";
  d.dlc = std::to_string(can.Dlc());
  d.header.clear();
  if (can.IsExtended()) {
    const uint32_t id = can.Identifier();
    // The 29-bit identifier is split into four bytes, high first: 0x18DAF110 gives " 18 DA F1 10".
    AppendFormat(d.header, " %.2X %.2X %.2X %.2X", (id >> 24) & 0xFF, (id >> 16) & 0xFF,
                 (id >> 8) & 0xFF, id & 0xFF);
  } else {
    AppendFormat(d.header, " %.3X", static_cast<unsigned>(can.Sid()));
  }
  if (can.IsRemote()) {
    d.data = "Remote";
  } else {
    d.data.clear();
    AppendHexBytes(d.data, can.data.data(), CanDataCount(can));
  }
  UpperCase(d.data);
}

void FillJ1850Detail(const MessageRecord& r, TraceDetailTexts& d) {
  const J1850FrameRecord frame{r.data};
  const uint8_t* bytes = frame.Frame();
  const int h = frame.HeaderLength();
  const int length = frame.FrameLength();  // at most 12

  d.header = frame.Pwm() ? " PWM: " : " VPW: ";
  // Any header length other than 1 prints three header bytes.
  if (h == 1) {
    AppendFormat(d.header, "%.2X ", static_cast<unsigned>(bytes[0]));
  } else {
    AppendFormat(d.header, "%.2X %.2X %.2X", static_cast<unsigned>(bytes[0]),
                 static_cast<unsigned>(bytes[1]), static_cast<unsigned>(bytes[2]));
  }
  d.dlc = std::to_string(J1850DataByteCount(frame));
  d.crc.clear();
  if (length > 0) {
    AppendHex2(d.crc, bytes[length - 1]);
  } else {
    d.crc = "-";
  }

  std::string text;
  // Runs over the bytes after the header and before the CRC at length - 1; empty when the frame is
  // shorter than header plus two.
  for (int i = h; i <= length - 2; ++i) {
    AppendHex2(text, bytes[i]);
    text.push_back(' ');
  }
  const size_t ifr = frame.IfrCount();
  if (ifr != 0) {
    if (!frame.Pwm()) {
      text += "      NB:";
      text += frame.NormalisationBit() ? '1' : '0';
    }
    text += "      IFR: ";
    AppendHexBytes(text, frame.Ifr(), ifr);
  }
  UpperCase(text);
  d.data = std::move(text);
}

void FillErrorDetail(const MessageRecord& r, TraceDetailTexts& d) {
  d.header = "-";
  d.dlc = "-";
  d.crc = "-";
  char buffer[160];
  // The fixed text and ten hex digits stay well under 160 characters; each "\r\n" puts one flag on
  // its own line in the dialog.
  std::snprintf(buffer, sizeof buffer,
                "UERRF: 0x%.2X \r\nJERRF: 0x%.2X \r\nCINTF0: 0x%.2X \r\nCINTF1: 0x%.2X \r\n"
                "CINTF2: 0x%.2X ",
                r.data[4], r.data[5], r.data[6], r.data[7], r.data[8]);
  d.data = buffer;
}

}  // namespace

TraceDetailTexts FormatTraceDetail(const MessageRecord& record) {
  TraceDetailTexts d;
  d.number = std::to_string(record.number);
  d.direction = IsSent(record) ? "OUT" : "IN";
  switch (record.busType) {
    case kBusCan:
      d.bus = "CAN";
      FillCanDetail(record, d);
      break;
    case kBusUart:
      d.bus = "UART";
      FillByteFrameDetail(record, d);
      break;
    case kBusJ1850:
      d.bus = "J1850";
      FillJ1850Detail(record, d);
      break;
    // Error reports and any unknown bus type both end here and are shown as error flags.
    default:
      d.bus = "ERROR Flag";
      FillErrorDetail(record, d);
      break;
  }
  return d;
}

}  // namespace vq
