// The waveform's division-free quotient is exactly the integer quotient, also where the product of
// the numerator and the divisor's double reciprocal, truncated, is one off it.
#include "logic/scale_divider.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace vq {
namespace {

constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kPow52 = uint64_t{1} << 52;
constexpr uint64_t kPow53 = uint64_t{1} << 53;

// The truncated product of n (below 2^53, so exact as a double) and 1 / d.
uint64_t ProductGuess(uint64_t n, uint64_t d) {
  return static_cast<uint64_t>(static_cast<double>(n) * (1.0 / static_cast<double>(d)));
}

// Small divisors (the time scales among them), divisors whose reciprocal is rounded far from
// exact, and huge ones.
const std::vector<uint64_t> kDivisors = {1,           2,         3,          5,          7,       10,
                                         25,          49,        50,         100,        400,     1000,
                                         12345,       uint64_t{1} << 32,     (uint64_t{1} << 32) + 1,
                                         kPow52 - 1,  kPow52,    kPow52 + 1, kPow53 + 1, kMax / 3, kMax - 1,
                                         kMax};

TEST(ScaleDivider, IsTheIntegerQuotientAtTheEdgesOfEveryDivisor) {
  for (const uint64_t d : kDivisors) {
    const ScaleDivider divide(d);
    std::vector<uint64_t> numerators = {0, 1, 2, kPow52 - 1, kPow52, kPow52 + 1, kPow53 - 1, kPow53,
                                        uint64_t{1} << 63, kMax - 1, kMax};
    // Around multiples of the divisor (for a huge one these wrap around: still numerators).
    for (const uint64_t around : {d, 2 * d, d * 1000, (kPow52 - 1) / d * d, kPow52 / d * d + d, kMax / d * d}) {
      for (const uint64_t n : {around - 1, around, around + 1}) numerators.push_back(n);
    }
    for (const uint64_t n : numerators) EXPECT_EQ(divide(n), n / d) << n << " / " << d;
  }
}

// Below 2^52 the truncated product is the quotient or one below it: it is below it where the
// divisor times its rounded reciprocal is just under 1 (49 is the smallest such divisor) and the
// quotient a power of two. From 2^52 to 2^53 the product can also be one above the quotient: both
// corrections are reached, and every numerator comes out exact.
TEST(ScaleDivider, PutsRightAProductGuessOneBelowOrOneAboveTheQuotient) {
  int guessBelow = 0;
  int guessAbove = 0;
  auto check = [&](uint64_t n, uint64_t d) {
    const uint64_t guess = ProductGuess(n, d);
    guessBelow += guess + 1 == n / d;
    guessAbove += guess == n / d + 1;
    EXPECT_EQ(ScaleDivider(d)(n), n / d) << n << " / " << d;
  };
  for (uint64_t d = 1; d <= 200; ++d) {
    for (uint64_t n = d; n < kPow52; n *= 2) check(n, d);
  }
  // Just below multiples of the divisor, over [2^52, 2^53).
  for (const uint64_t d : {3, 5, 7, 10, 49, 100}) {
    for (uint64_t m = kPow52 / d + 1; m * d < kPow53; m += (kPow53 - kPow52) / d / 2000 + 1) check(m * d - 1, d);
  }
  EXPECT_GT(guessBelow, 0);
  EXPECT_GT(guessAbove, 0);
}

}  // namespace
}  // namespace vq
