// The monitor's texts of any 276-byte record: every column, the listing line and the detail dialog's
// fields are made without reading past the record, and stay within the sizes a record can give.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/trace_text.h"
#include "device/trace_ring.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "trace text: %s\n", what);
    abort();
  }
}

// 260 bytes at "%.2X " with a line break or five blanks every 16, and the longest lead-in texts.
constexpr size_t kLongestText = 260 * 3 + 17 * 5 + 17 * 2 + 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly one record: short inputs are padded with zeros, the rest is the previous time stamp.
  vq::MessageRecord record;
  std::memset(&record, 0, sizeof record);
  std::memcpy(&record, data, size < sizeof record ? size : sizeof record);
  uint32_t previous = 0;
  if (size >= sizeof record + 4) std::memcpy(&previous, data + sizeof record, 4);

  const vq::TraceRowTexts row = vq::FormatTraceRow(record, previous);
  for (int column = 0; column < 8; ++column) {
    Check(row.Column(column).size() <= kLongestText, "a column text is longer than a record gives");
  }
  Check(vq::FormatTxtLine(record).size() <= 2 * kLongestText, "listing line");
  const vq::TraceDetailTexts detail = vq::FormatTraceDetail(record);
  for (const std::string* text : {&detail.number, &detail.direction, &detail.bus, &detail.header,
                                  &detail.dlc, &detail.crc, &detail.data}) {
    Check(text->size() <= kLongestText, "a detail text is longer than a record gives");
  }
  const vq::TraceRowColors colors = vq::TraceRowColorsFor(record);
  Check(colors.text <= 0xFFFFFF && colors.background <= 0xFFFFFF, "colour outside 0x00BBGGRR");

  // Bytes past what a record counts are never shown: a byte frame shows its n bytes (the
  // initialisation reports, kinds 2 and 7, read their fixed fields), every other record its 16.
  const unsigned kind = (record.info >> 12) & 7;
  size_t shown = 16;
  if (record.busType == 1) shown = (kind == 2 || kind == 7) ? 260 : (record.info & 0x1FF);
  if (shown < sizeof record.data) {
    vq::MessageRecord other = record;
    for (size_t i = shown; i < sizeof other.data; ++i) other.data[i] = static_cast<uint8_t>(~other.data[i]);
    const vq::TraceRowTexts otherRow = vq::FormatTraceRow(other, previous);
    Check(otherRow.data == row.data && otherRow.length == row.length, "the list shows bytes past the count");
    const vq::TraceDetailTexts otherDetail = vq::FormatTraceDetail(other);
    Check(otherDetail.data == detail.data && otherDetail.dlc == detail.dlc,
          "the detail dialog shows bytes past the count");
  }
  return 0;
}
