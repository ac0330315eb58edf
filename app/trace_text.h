// The texts the monitor shows for a trace record: the list's eight columns, the .txt listing's
// line and the detail dialog's fields. One set of formatters serves all three, so the list, the
// export and the detail view never disagree.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "device/trace_ring.h"

namespace vq {

// Columns 4, 5, 6 and 7 of the list. The data text is upper-cased. Every count a record carries is bounded by
// the record: a byte frame's count to the 260 data bytes, a J1850 frame to 12 bytes (its IFR
// bytes to what fits after it), a CAN frame's data to 8 bytes whatever its DLC says.
std::string FormatBusText(const MessageRecord& record);     // "CAN", "UART", "J1850", "-"
std::string FormatLengthText(const MessageRecord& record);
std::string FormatDataText(const MessageRecord& record);
std::string FormatStatusText(const MessageRecord& record);

// All eight columns of one list row; `previousTime` is the time of the row above (the first row
// of a page passes its own time, giving " +0"). Rendering changes no state: the KW1281 link is
// taken up by its worker, where the reply is received.
struct TraceRowTexts {
  std::string number, direction, time, relativeTime, bus, length, data, status;
  const std::string& Column(int column) const;
};
TraceRowTexts FormatTraceRow(const MessageRecord& record, uint32_t previousTime);

// Row colours as 0x00BBGGRR values.
struct TraceRowColors {
  uint32_t text;
  uint32_t background;
};
TraceRowColors TraceRowColorsFor(const MessageRecord& record);

// One line of the .txt listing, without the line break.
std::string FormatTxtLine(const MessageRecord& record);

// The detail dialog's fields.
struct TraceDetailTexts {
  std::string number;     // 1283
  std::string direction;  // 1284
  std::string bus;        // 1285
  std::string header;     // 1007
  std::string dlc;        // 1286
  std::string crc;        // 1287
  std::string data;       // 1011 (lines joined by "\r\n")
};
TraceDetailTexts FormatTraceDetail(const MessageRecord& record);

// The list's eight column headers, widths and alignments.
enum class ColumnAlign { kLeft, kCenter };
struct TraceColumn {
  const char* header;
  int width;
  ColumnAlign align;
};
extern const TraceColumn kTraceColumns[8];

}  // namespace vq
