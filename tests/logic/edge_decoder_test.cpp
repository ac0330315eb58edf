#include "logic/edge_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logic/logic_timing.h"
#include "logic/wave_layout.h"

namespace vq {
namespace {

// A line that idles high, drawn in counter ticks (60 ticks = 96 us, one bit at 10400 baud).
class Line {
 public:
  explicit Line(uint32_t start = 1000) : t_(start) {}
  Line& Go(bool high) {
    if (high != high_) {
      stamps_.push_back(t_);
      high_ = high;
    }
    return *this;
  }
  Line& Hold(uint32_t ticks) {
    t_ += ticks;
    return *this;
  }
  // Start bit, 8 data bits LSB first, optional parity level, stop level; `bitTicks` each.
  Line& Byte(uint8_t value, int parity = -1, bool stopHigh = true, uint32_t bitTicks = 60) {
    Go(false).Hold(bitTicks);
    for (int k = 0; k < 8; ++k) Go((value >> k) & 1).Hold(bitTicks);
    if (parity >= 0) Go(parity != 0).Hold(bitTicks);
    Go(stopHigh).Hold(bitTicks);
    if (!stopHigh) Go(true);
    return *this;
  }
  const std::vector<uint32_t>& Stamps() const { return stamps_; }

 private:
  uint32_t t_;
  bool high_ = true;
  std::vector<uint32_t> stamps_;
};

// The decoder's steps as text: bytes as "55" / "55#", gaps as "gap:2000", breaks as "brk:2000";
// unsynced steps left out.
std::string Summary(const std::vector<uint32_t>& stamps, int mode, int baud = 10400) {
  CaptureDecoder decoder;
  decoder.Update(stamps.data(), static_cast<int>(stamps.size()), MakeLogicTiming(baud, mode));
  std::string out;
  for (const DecodedMark& m : decoder.Marks()) {
    std::string item;
    switch (m.result) {
      case DECODE_OK:
        item = ByteLabel(m.value, false);
        break;
      case DECODE_ERROR:
        item = ByteLabel(m.value, false) + "#";
        break;
      case DECODE_GAP:
        item = "gap:" + std::to_string(m.value);
        break;
      case DECODE_BREAK:
        item = "brk:" + std::to_string(m.value);
        break;
      default:
        continue;
    }
    out += (out.empty() ? "" : " ") + item;
  }
  return out;
}

TEST(LogicTiming, BitAndFrameTimesFollowBaudAndFormat) {
  const LogicTiming none = MakeLogicTiming(10400, kLogicNoParity);
  EXPECT_EQ(none.bitTime, 96);
  EXPECT_EQ(none.bitTimeMax, 99);
  EXPECT_EQ(none.bitTimeMin, 93);
  EXPECT_EQ(none.frameTime, 961);
  EXPECT_EQ(none.frameTimeMax, 989);
  EXPECT_EQ(none.frameTimeMin, 932);
  const LogicTiming odd = MakeLogicTiming(10400, kLogicOddParity);
  EXPECT_EQ(odd.frameTime, 1057);
  EXPECT_EQ(odd.frameTimeMax, 1088);
  EXPECT_EQ(odd.frameTimeMin, 1025);
  // Differences wrap with the counter and are then computed in 64 bits.
  EXPECT_EQ(StampDelta(0xFFFFFFF0u, 0x10u), 0x20u);
  EXPECT_EQ(IntervalUs(0, 0xFFFFFFFFu), 0xFFFFFFFFull * 16 / 10);
}

struct DecodeCase {
  const char* name;
  std::vector<uint32_t> stamps;
  int mode;
  std::string expected;
};

std::vector<DecodeCase> DecodeCases() {
  std::vector<DecodeCase> cases;
  cases.push_back({"x55_last_character", Line().Byte(0x55).Stamps(), kLogicNoParity, "55"});
  cases.push_back({"x00_then_x55", Line().Byte(0x00).Hold(300).Byte(0x55).Stamps(), kLogicNoParity,
                   "00 gap:576 55"});
  cases.push_back({"odd_parity_right", Line().Byte(0x01, 0).Hold(100).Byte(0x55).Stamps(),
                   kLogicOddParity, "01 gap:256 55"});
  cases.push_back({"odd_parity_wrong", Line().Byte(0x01, 1).Hold(100).Byte(0x55).Stamps(),
                   kLogicOddParity, "01# gap:352 55"});
  cases.push_back({"even_parity_right", Line().Byte(0x01, 1).Stamps(), kLogicEvenParity, "01"});
  cases.push_back({"stop_bit_low",
                   Line().Byte(0x55, -1, false).Hold(2000).Byte(0x11).Stamps(), kLogicNoParity,
                   "55# gap:3200 11"});
  // 59 ticks = 94 us (inside the -3 % limit of 93 us), 58 ticks = 92 us (below it).
  cases.push_back({"bit_inside_window", Line().Byte(0x55, -1, true, 59).Stamps(), kLogicNoParity,
                   "55"});
  cases.push_back({"bit_below_window", Line().Byte(0x55, -1, true, 58).Stamps(), kLogicNoParity,
                   "55#"});
  // 1250 ticks = 2 ms low, then a character.
  cases.push_back({"lin_break", Line().Go(false).Hold(1250).Go(true).Hold(60).Byte(0x55).Stamps(),
                   kLogicLin, "brk:2000 gap:96 55"});
  cases.push_back({"long_low_without_lin",
                   Line().Go(false).Hold(1250).Go(true).Hold(60).Byte(0x55).Stamps(),
                   kLogicNoParity, "gap:2000 gap:96 55"});
  // 15625 ticks = 25 ms idle between two characters.
  cases.push_back({"gap_25ms", Line().Byte(0x33).Hold(15625).Byte(0x55).Stamps(), kLogicNoParity,
                   "33 gap:25096 55"});
  cases.push_back({"counter_wraps_inside_a_byte", Line(0xFFFFFF00u).Byte(0x55).Hold(500).Byte(0xA5).Stamps(),
                   kLogicNoParity, "55 gap:896 A5"});
  return cases;
}

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, DecodesTheEdges) {
  const DecodeCase& c = GetParam();
  EXPECT_EQ(Summary(c.stamps, c.mode), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Edges, DecodeTable, ::testing::ValuesIn(DecodeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeByte, StopsAtTheLastStampAndNeverReadsPastIt) {
  const std::vector<uint32_t> full = Line().Byte(0x00).Stamps();  // 2 edges: fall, rise
  const LogicTiming t = MakeLogicTiming(10400, kLogicNoParity);
  int next = 0;
  uint64_t value = 0;
  // Only the start edge held: no interval to measure.
  EXPECT_EQ(DecodeByte(full.data(), 1, 0, t, 0, next, value), DECODE_END);
  // A character cut short: the last stamp's interval is taken as lasting (bits 2-7 high), and
  // the step says it leaned on it.
  const std::vector<uint32_t> partial = Line().Byte(0x55).Stamps();
  bool open = false;
  EXPECT_EQ(DecodeByte(partial.data(), 4, 0, t, 0, next, value, &open), DECODE_OK);
  EXPECT_TRUE(open);
  EXPECT_EQ(value, 0xFDu);
  // With parity, the stop bit's edge is not measured: a capture ending right at the parity bit
  // has no stop bit yet.
  const std::vector<uint32_t> parity = Line().Byte(0x00, 1).Stamps();  // fall, rise at parity
  EXPECT_EQ(DecodeByte(parity.data(), 2, 0, MakeLogicTiming(10400, kLogicOddParity), 0, next, value),
            DECODE_OK);
  open = false;
  EXPECT_EQ(DecodeByte(partial.data(), 10, 0, t, 0, next, value, &open), DECODE_OK);
  EXPECT_TRUE(open);
  EXPECT_EQ(next, 9);
}

TEST(FindFirstFrame, WalksCharactersAndStopsAtTheEndOfTheStamps) {
  const std::vector<uint32_t> s = Line().Go(false).Hold(5000).Go(true).Hold(900)
                                      .Byte(0x55).Hold(700).Byte(0x0F).Stamps();
  const LogicTiming t = MakeLogicTiming(10400, kLogicNoParity);
  const int n = static_cast<int>(s.size());
  // The first low is longer than a character: the walk starts at the next falling edge.
  EXPECT_EQ(FindFirstFrame(s.data(), n, 0, t), 2);
  // Past the 0x55 (edges 2..11) the next character starts at edge 12.
  EXPECT_EQ(FindFirstFrame(s.data(), n, 5, t), 12);
  // A view beyond the last character start: the walk runs out of stamps and reports the count.
  EXPECT_EQ(FindFirstFrame(s.data(), n, 14, t), n);
  EXPECT_EQ(FindFirstFrame(s.data(), 13, 12, t), 12);
  EXPECT_EQ(FindFirstFrame(s.data(), 12, 12, t), 12);
}

TEST(CaptureDecoder, StampsArrivingInPiecesDecodeAsTheWholeCapture) {
  Line line(0xFFFFF000u);
  for (int i = 0; i < 40; ++i) line.Byte(static_cast<uint8_t>(i * 37)).Hold(i % 3 ? 40 : 2000);
  line.Go(false).Hold(1300).Go(true).Hold(100).Byte(0x55);
  const std::vector<uint32_t>& s = line.Stamps();
  for (int mode : {kLogicNoParity, kLogicLin}) {
    const LogicTiming t = MakeLogicTiming(10400, mode);
    CaptureDecoder whole;
    whole.Update(s.data(), static_cast<int>(s.size()), t);
    CaptureDecoder pieces;
    for (int n = 0; n <= static_cast<int>(s.size()); n += 7) pieces.Update(s.data(), n, t);
    pieces.Update(s.data(), static_cast<int>(s.size()), t);
    ASSERT_EQ(pieces.Marks().size(), whole.Marks().size()) << mode;
    for (size_t i = 0; i < whole.Marks().size(); ++i) {
      EXPECT_EQ(pieces.Marks()[i].edge, whole.Marks()[i].edge) << i;
      EXPECT_EQ(pieces.Marks()[i].result, whole.Marks()[i].result) << i;
      EXPECT_EQ(pieces.Marks()[i].value, whole.Marks()[i].value) << i;
    }
  }
}

}  // namespace
}  // namespace vq
