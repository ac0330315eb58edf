// The hex conversions on any text: filtering keeps only what a hex edit allows, cleaning leaves only
// digits, the byte count is (digits + 1) / 2, and bytes shown as text read back as the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/hex_text.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "hex text: %s\n", what);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  for (bool lineBreaks : {false, true}) {
    const std::string kept = vq::FilterHexInput(text, lineBreaks);
    Check(kept.size() <= text.size(), "filtering added characters");
    for (char c : kept) {
      const bool allowed = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == ' ' ||
                           (lineBreaks && (c == '\r' || c == '\n'));
      Check(allowed, "filtering kept a character a hex edit refuses");
    }
    Check(vq::FilterHexInput(kept, lineBreaks) == kept, "filtering twice changed the text");
  }

  const uint32_t value = vq::HexTextToInt(text);
  std::string cleaned = text;
  std::vector<uint8_t> bytes(text.size() / 2 + 1, 0);
  const int count = vq::HexTextToBytes(cleaned, bytes.data());
  for (char c : cleaned) Check(vq::HexDigitValue(c) >= 0, "cleaning left a non-digit");
  Check(count == static_cast<int>((cleaned.size() + 1) / 2), "byte count");
  Check(vq::HexTextToInt(cleaned) == value, "the value of the cleaned text differs");
  std::string again = cleaned;
  Check(vq::HexTextToBytes(again) == std::vector<uint8_t>(bytes.begin(), bytes.begin() + count),
        "the two conversions differ");

  // Bytes shown as a hex edit shows them read back as the same bytes.
  std::string shown = vq::BytesToHexText(data, size);
  Check(shown.size() == size * 3, "three characters a byte");
  Check(vq::HexTextToBytes(shown) == std::vector<uint8_t>(data, data + size), "round trip");
  return 0;
}
