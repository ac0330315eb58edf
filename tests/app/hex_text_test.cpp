/*
 * Tests the hex text helpers: digit weights, reading text as a 32-bit number, turning text into
 * bytes while cleaning the caller's string, filtering typed input and writing bytes back as text.
 * Parameterized suites run each table row through both forms of HexTextToBytes.
 */
#include "app/hex_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vq {
namespace {

// Position n weighs 16 to the n. Negative positions weigh 1, and positions 8 and up fall outside
// 32 bits and weigh 0.
TEST(HexDigitWeight, IsSixteenToThePowerWithin32Bits) {
  EXPECT_EQ(HexDigitWeight(-3), 1u);
  EXPECT_EQ(HexDigitWeight(0), 1u);
  EXPECT_EQ(HexDigitWeight(1), 16u);
  EXPECT_EQ(HexDigitWeight(7), 0x10000000u);
  EXPECT_EQ(HexDigitWeight(8), 0u);
  EXPECT_EQ(HexDigitWeight(20), 0u);
}

struct IntCase {
  const char* text;
  uint32_t value;
};

class HexTextToIntTest : public ::testing::TestWithParam<IntCase> {};

// Non-digits are skipped and digits count from the last one backward. A ninth digit from the end
// weighs 0, so "123456789" reads as 0x23456789.
TEST_P(HexTextToIntTest, ReadsTheTextFromItsLastDigit) {
  EXPECT_EQ(HexTextToInt(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HexTextToIntTest,
    ::testing::Values(IntCase{"7e8", 2024}, IntCase{"7E8", 2024}, IntCase{"", 0},
                      IntCase{"FFFFFFFF", 0xFFFFFFFFu},
                      IntCase{"123456789", 0x23456789u},  // nine digits: the last eight count
                      IntCase{"aBcDeF", 0xABCDEFu},
                      // characters that are not digits take no position
                      IntCase{"7E 8", 2024}, IntCase{"0x1F", 0x1F}, IntCase{"G", 0},
                      IntCase{"1F-", 0x1F}));

struct BytesCase {
  std::string text;
  std::vector<uint8_t> bytes;
  std::string cleaned;  // the caller's text afterwards
};

class HexTextToBytesTest : public ::testing::TestWithParam<BytesCase> {};

// The array form also rewrites the caller's string to its digits alone. The second call checks
// that the vector form yields the same bytes.
TEST_P(HexTextToBytesTest, TakesTwoDigitsPerByteFromTheCleanedText) {
  std::string text = GetParam().text;
  uint8_t bytes[64];
  const int count = HexTextToBytes(text, bytes);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + count), GetParam().bytes);
  EXPECT_EQ(text, GetParam().cleaned);

  std::string again = GetParam().text;
  EXPECT_EQ(HexTextToBytes(again), GetParam().bytes);
}

// Digits pair from the start of the cleaned text, whatever the original grouping: "0x1F, 2" cleans
// to "01F2", giving 0x01 and 0xF2. An odd last digit becomes a byte of its own, so "ABC" gives
// 0xAB and 0x0C.
INSTANTIATE_TEST_SUITE_P(
    Texts, HexTextToBytesTest,
    ::testing::Values(BytesCase{"01 02\r\n0A", {0x01, 0x02, 0x0A}, "01020A"},
                      BytesCase{"ABC", {0xAB, 0x0C}, "ABC"},
                      BytesCase{"", {}, ""},
                      BytesCase{" \r\n ", {}, ""},
                      BytesCase{"7", {0x07}, "7"},
                      BytesCase{"c1 33 f1", {0xC1, 0x33, 0xF1}, "c133f1"},
                      BytesCase{"0x1F, 2", {0x01, 0xF2}, "01F2"}));

TEST(FilterHexInput, KeepsDigitsAndBlanksAndRaisesLetters) {
  // Letters are raised to upper case and other characters dropped. Line breaks survive only when
  // the second argument is true.
  EXPECT_EQ(FilterHexInput("0x1f", false), "01F");
  EXPECT_EQ(FilterHexInput("g-x", false), "");
  EXPECT_EQ(FilterHexInput("ab cd\r\nef", false), "AB CDEF");
  EXPECT_EQ(FilterHexInput("ab cd\r\nef", true), "AB CD\r\nEF");
}

// Every byte, the last included, is followed by a blank.
TEST(BytesToHexText, WritesTwoUpperCaseDigitsAndABlankPerByte) {
  const uint8_t bytes[] = {0x01, 0xAB, 0x0C};
  EXPECT_EQ(BytesToHexText(bytes, 3), "01 AB 0C ");
  EXPECT_EQ(BytesToHexText(bytes, 0), "");
}

}  // namespace
}  // namespace vq
