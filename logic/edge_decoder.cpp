#include "logic/edge_decoder.h"

#include <algorithm>
#include <limits>

namespace vq {

namespace {

constexpr uint64_t kOpenEnd = std::numeric_limits<uint64_t>::max() / 2;

bool Same(const LogicTiming& a, const LogicTiming& b) {
  return a.baud == b.baud && a.mode == b.mode && a.bitTime == b.bitTime &&
         a.bitTimeMin == b.bitTimeMin && a.frameTimeMax == b.frameTimeMax &&
         a.frameTimeMin == b.frameTimeMin;
}

}  // namespace

DecodeResult DecodeByte(const uint32_t* stamps, int count, int firstFrame, const LogicTiming& t,
                        int a, int& next, uint64_t& value, bool* openEnded) {
  if (openEnded) *openEnded = false;
  if (a < 0 || a + 1 >= count) {
    next = a + 1;
    value = 0;
    return DECODE_END;
  }
  const uint64_t d0 = IntervalUs(stamps[a], stamps[a + 1]);
  if (d0 > static_cast<uint64_t>(t.frameTimeMax) || (a & 1) != 0) {
    next = a + 1;
    value = d0;
    if (a & 1) return DECODE_GAP;
    return t.mode == kLogicLin ? DECODE_BREAK : DECODE_GAP;
  }
  if (a < firstFrame) {
    next = a + 1;
    value = d0;
    return DECODE_UNSYNCED;
  }

  const uint64_t bit = static_cast<uint64_t>(t.bitTime);
  uint64_t elapsed = d0;  // from the start edge to the end of the current interval
  bool high = false;
  uint64_t sample = bit + bit / 2;
  bool error = false;
  unsigned bits = 0;
  bool onesOdd = false;

  // Moves to the next edge when the sample point lies beyond the current interval; measures the
  // interval that begins there unless told not to. False when the stamps ran out.
  auto step = [&](bool measure) {
    if (elapsed >= sample) return true;
    if (a + 1 >= count) return false;
    ++a;
    high = !high;
    if (!measure) return true;
    if (a + 1 >= count) {
      // The last stamp: its interval lasts until the capture ends, never short.
      elapsed = kOpenEnd;
      if (openEnded) *openEnded = true;
    } else {
      const uint64_t d = IntervalUs(stamps[a], stamps[a + 1]);
      if (d < static_cast<uint64_t>(t.bitTimeMin)) error = true;
      elapsed += d;
    }
    return true;
  };

  for (int k = 0; k < 8; ++k) {
    if (!step(true)) {
      next = a + 1;
      value = 0;
      return DECODE_END;
    }
    if (high) {
      bits |= 1u << k;
      onesOdd = !onesOdd;
    }
    sample += bit;
  }
  // 9.5 bit times: the parity bit (odd, even) or the stop bit.
  if (!step(true)) {
    next = a + 1;
    value = 0;
    return DECODE_END;
  }
  sample += bit;
  if (t.mode == kLogicOddParity || t.mode == kLogicEvenParity) {
    const bool parityHigh = high;
    if (t.mode == kLogicOddParity) {
      if (onesOdd == parityHigh) error = true;
    } else {
      if (onesOdd != parityHigh) error = true;
    }
    // 10.5 bit times: the stop bit.
    if (!step(false)) {
      next = a + 1;
      value = 0;
      return DECODE_END;
    }
  }
  value = bits;
  if (high) {
    next = a;
    return error ? DECODE_ERROR : DECODE_OK;
  }
  next = a + 1;
  return DECODE_ERROR;
}

int FindFirstFrame(const uint32_t* stamps, int count, int firstIndex, const LogicTiming& t) {
  const uint64_t frameMax = static_cast<uint64_t>(t.frameTimeMax);
  const uint64_t frameMin = static_cast<uint64_t>(t.frameTimeMin);
  auto dur = [&](int from) { return IntervalUs(stamps[from], stamps[from + 1]); };
  int b = 1;
  while (b < count) {
    uint64_t c = dur(b - 1);
    if (c > frameMax) {
      b += 2;
      continue;
    }
    if (b >= firstIndex) break;
    // One character: it ends in the high run (or low) that reaches the character time.
    int advance = 20;
    for (int i = 0; i <= 8; i += 2) {
      if (b + i + 1 >= count) return count;  // the walk needs stamps not held yet
      c += dur(b + i);
      if (c >= frameMin) {
        advance = i + 2;
        break;
      }
      if (b + i + 2 >= count) return count;
      const uint64_t e = dur(b + i + 1);
      if (e >= frameMin) {
        advance = i + 4;
        break;
      }
      c += e;
      if (c >= frameMin) {
        advance = i + 4;
        break;
      }
    }
    b += advance;
  }
  return b - 1;
}

void CaptureDecoder::Reset() {
  marks_.clear();
  valid_ = false;
  count_ = 0;
  firstFrame_ = 0;
  resume_ = 0;
  settled_ = 0;
}

void CaptureDecoder::Update(const uint32_t* stamps, int count, const LogicTiming& t) {
  if (!valid_ || !Same(t, timing_) || count < count_) {
    Reset();
    timing_ = t;
    valid_ = true;
  }
  if (count == count_ && !marks_.empty()) return;
  // Steps that reached the end of the stamps held are made again with the stamps that came since.
  if (settled_ < marks_.size()) {
    resume_ = marks_[settled_].edge;
    marks_.resize(settled_);
  }
  count_ = count;
  // The first character start depends only on the edges before it: once found within the stamps,
  // it stays.
  firstFrame_ = FindFirstFrame(stamps, count, 0, t);
  if (marks_.empty()) marks_.reserve(static_cast<size_t>(count / 4 + 16));
  int a = resume_;
  while (a + 1 < count) {
    DecodedMark mark;
    int next = a + 1;
    bool openEnded = false;
    const DecodeResult r = DecodeByte(stamps, count, firstFrame_, t, a, next, mark.value, &openEnded);
    if (r == DECODE_END) break;  // made again when more stamps arrive
    mark.edge = a;
    mark.next = next;
    mark.result = static_cast<int8_t>(r);
    marks_.push_back(mark);
    // A step is final when it did not lean on the last stamp's open interval and a later step
    // can start from it. (The first character start, when not yet among the stamps, lies at or
    // after the last of them, so the unsynced steps before it stay as they are.)
    const bool final = !openEnded && next + 1 < count;
    if (final && settled_ + 1 == marks_.size()) settled_ = marks_.size();
    a = next;
  }
  resume_ = a;
}

size_t CaptureDecoder::FirstMarkAtOrAfter(int edge) const {
  return static_cast<size_t>(
      std::lower_bound(marks_.begin(), marks_.end(), edge,
                       [](const DecodedMark& m, int e) { return m.edge < e; }) -
      marks_.begin());
}

}  // namespace vq
