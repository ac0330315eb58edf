// Quotients by a fixed divisor (the waveform's time scale), as exact as a division and without one
// for the usual numerators: a wide view works out hundreds of thousands of positions a repaint, and
// a 64-bit division is the slowest step of each.
#pragma once

#include <cstdint>

namespace vq {

// Below 2^53 the numerator is exact as a double, and the two roundings (of the reciprocal and of
// the product) put the product less than 2 / divisor off the exact quotient (less than 1 / divisor
// below 2^52). For a divisor of 2 or more the truncated product is then the quotient or one off it
// (one above only from 2^52 on), which the check puts right; a divisor of 1 has an exact reciprocal
// and product. Nothing overflows: the numerator and the product are below 2^53, and a guess above
// 0 needs a divisor of at most 2^53, so the guess (plus one) times the divisor stays below 2^55.
// From 2^53 on it divides. The divisor is not 0.
class ScaleDivider {
 public:
  explicit ScaleDivider(uint64_t divisor) : divisor_(divisor), reciprocal_(1.0 / static_cast<double>(divisor)) {}
  uint64_t operator()(uint64_t n) const {
    if (n >= (uint64_t{1} << 53)) return n / divisor_;
    // Through signed values, which the processor converts in one step.
    uint64_t q = static_cast<uint64_t>(
        static_cast<int64_t>(static_cast<double>(static_cast<int64_t>(n)) * reciprocal_));
    if (q * divisor_ > n) {
      --q;
    } else if ((q + 1) * divisor_ <= n) {
      ++q;
    }
    return q;
  }

 private:
  uint64_t divisor_;
  double reciprocal_;
};

}  // namespace vq
