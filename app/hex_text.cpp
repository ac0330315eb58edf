/*
 * Converts between hex texts and bytes or 32-bit values, skipping every character that is not a
 * digit. HexTextToBytes strips the text, then reads each pair of digits through HexTextToInt;
 * ParseHexBytes runs it on a copy and caps the length.
 */
#include "app/hex_text.h"

#include <cstdio>

namespace vq {

uint32_t HexDigitWeight(int n) {
  if (n <= 0) return 1;
  if (n >= 8) return 0;  // 16^8 does not fit 32 bits
  // Each digit weighs four bits: n of 2 gives 1 << 8 = 256.
  return uint32_t{1} << (4 * n);
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

uint32_t HexTextToInt(const std::string& text) {
  uint32_t value = 0;
  int position = 0;  // digits counted from the end
  // Walking from the end gives each digit its weight by position from the right, so digits beyond
  // the eighth weigh 0: "123456789" gives 0x23456789.
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    const int digit = HexDigitValue(*it);
    if (digit < 0) continue;
    value += static_cast<uint32_t>(digit) * HexDigitWeight(position);
    ++position;
  }
  return value;
}

int HexTextToBytes(std::string& text, uint8_t* bytes) {
  std::string cleaned;
  cleaned.reserve(text.size());
  for (char c : text) {
    if (HexDigitValue(c) >= 0) cleaned.push_back(c);
  }
  text = cleaned;
  // Rounds up: "ABCDE" gives 3 bytes, AB, CD and 0E from the lone last digit.
  const size_t count = (cleaned.size() + 1) / 2;
  for (size_t i = 0; i < count; ++i) {
    bytes[i] = static_cast<uint8_t>(HexTextToInt(cleaned.substr(2 * i, 2)) & 0xFF);
  }
  return static_cast<int>(count);
}

std::vector<uint8_t> HexTextToBytes(std::string& text) {
  // The cleaned text is never longer than the input, so size / 2 + 1 bytes always hold (length +
  // 1) / 2; the vector then shrinks to the count.
  std::vector<uint8_t> bytes(text.size() / 2 + 1);
  bytes.resize(static_cast<size_t>(HexTextToBytes(text, bytes.data())));
  return bytes;
}

std::string FilterHexInput(const std::string& text, bool keepLineBreaks) {
  std::string kept;
  kept.reserve(text.size());
  for (char c : text) {
    if (c >= 'a' && c <= 'f') {
      kept.push_back(static_cast<char>(c - 'a' + 'A'));
    } else if (HexDigitValue(c) >= 0 || c == ' ' || (keepLineBreaks && (c == '\r' || c == '\n'))) {
      kept.push_back(c);
    }
  }
  return kept;
}

std::string BytesToHexText(const uint8_t* bytes, size_t count) {
  std::string text;
  text.reserve(count * 3);
  char digits[4];
  for (size_t i = 0; i < count; ++i) {
    // Four characters hold two digits, the blank and the terminator.
    std::snprintf(digits, sizeof digits, "%.2X ", bytes[i]);
    text += digits;
  }
  return text;
}

std::string HexBytesText(const std::vector<uint8_t>& bytes) { return BytesToHexText(bytes.data(), bytes.size()); }

std::string HexByteText(uint8_t value) {
  char text[3];
  std::snprintf(text, sizeof text, "%.2X", value);
  return text;
}

std::vector<uint8_t> ParseHexBytes(const std::string& text, size_t limit, bool& truncated) {
  // Copied because HexTextToBytes rewrites the text it is given.
  std::string cleaned = text;
  std::vector<uint8_t> bytes = HexTextToBytes(cleaned);
  truncated = bytes.size() > limit;
  if (truncated) bytes.resize(limit);
  return bytes;
}

}  // namespace vq
