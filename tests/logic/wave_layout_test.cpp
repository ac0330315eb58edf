#include "logic/wave_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logic/edge_decoder.h"

namespace vq {
namespace {

// Stamps from interval lengths in ticks (edge 0 at `start`).
std::vector<uint32_t> FromIntervals(const std::vector<uint32_t>& ticks, uint32_t start = 500) {
  std::vector<uint32_t> stamps{start};
  for (uint32_t t : ticks) stamps.push_back(stamps.back() + t);
  return stamps;
}

// 0x55 at 10400 baud: nine intervals of one bit (60 ticks = 96 us).
std::vector<uint32_t> Char55() { return std::vector<uint32_t>(9, 60); }

struct Laid {
  WavePicture pic;
  std::vector<std::string> texts;
};

Laid Lay(const std::vector<uint32_t>& stamps, int mode, int firstIndex = 0, int timeScale = 50,
         int width = 1000, int height = 500) {
  const int count = static_cast<int>(stamps.size());
  StampTimeline timeline;
  timeline.Update(stamps.data(), count);
  CaptureDecoder decoder;
  const LogicTiming t = MakeLogicTiming(10400, mode);
  decoder.Update(stamps.data(), count, t);
  WaveParams params;
  params.firstIndex = firstIndex;
  params.timeScale = timeScale;
  params.timing = t;
  Laid laid{BuildWavePicture(count, timeline, decoder, params, MakeWaveGeometry(width, height)), {}};
  for (const WaveLabel& l : laid.pic.labels) laid.texts.push_back(l.text);
  return laid;
}

const WaveLabel* Find(const WavePicture& pic, const std::string& text) {
  for (const WaveLabel& l : pic.labels) {
    if (l.text == text) return &l;
  }
  return nullptr;
}

TEST(WaveGeometry, LanesEndOnTheFiftyPixelGridAndBandsFollowTheHeight) {
  const WaveGeometry g = MakeWaveGeometry(1000, 500);
  EXPECT_EQ(g.laneEnd, 955);
  EXPECT_EQ(g.extraBands, 6);
  EXPECT_EQ(MakeWaveGeometry(1004, 114).extraBands, 0);
  EXPECT_EQ(MakeWaveGeometry(1004, 114).laneEnd, 955);
}

TEST(WavePicture, ACharacterIsDrawnFromX55WithItsByteInTheFirstBand) {
  const Laid laid = Lay(FromIntervals(Char55()), kLogicNoParity);
  ASSERT_TRUE(laid.pic.hasWave);
  EXPECT_EQ(laid.pic.leadInY, 22);
  ASSERT_EQ(laid.texts, std::vector<std::string>{"55"});
  // 9.6 pixels per bit at 50 us per 5 pixels: the character is 86 pixels wide, its label
  // centred on the start-to-stop width (o / 2 - 12) in row 45.
  const WaveLabel& label = laid.pic.labels[0];
  EXPECT_EQ(label.y, 45);
  EXPECT_EQ(label.x, 55 + 86 / 2 - 12);
  const std::vector<WavePoint>& line = laid.pic.polylines[0];
  EXPECT_EQ(line.front().x, 55);
  EXPECT_EQ(line[1].y, 35);  // the start bit's falling edge: the low level
  EXPECT_TRUE(laid.pic.endOfCapture);
  EXPECT_EQ(laid.pic.endLine.to.x - laid.pic.endLine.from.x, 50);
}

TEST(WavePicture, GapsBreaksAndErrorsAreLabelled) {
  // 0x55, an idle gap of 12,345 us (7715.6 ticks: 7716 ticks = 12,345 us), 0x55.
  std::vector<uint32_t> ticks = Char55();
  ticks.push_back(60 + 7716);
  for (uint32_t t : Char55()) ticks.push_back(t);
  const Laid gap = Lay(FromIntervals(ticks), kLogicNoParity);
  EXPECT_EQ(gap.texts, (std::vector<std::string>{"55", "12.4ms", "55"}));
  const WaveLabel* gapLabel = Find(gap.pic, "12.4ms");
  ASSERT_NE(gapLabel, nullptr);
  EXPECT_EQ(gapLabel->y % 70, 12);  // under the high line
  std::vector<uint32_t> exact = Char55();
  exact.push_back(7715 - 60 + 60);  // 12,344 us
  exact.push_back(60);
  EXPECT_EQ(Lay(FromIntervals(exact), kLogicNoParity).texts[1], "12.3ms");

  // A low of 2 ms: "BRK" in LIN mode, its length otherwise.
  std::vector<uint32_t> low{1250, 60};
  for (uint32_t t : Char55()) low.push_back(t);
  EXPECT_EQ(Lay(FromIntervals(low), kLogicLin).texts, (std::vector<std::string>{"BRK", "55"}));
  EXPECT_EQ(Lay(FromIntervals(low), kLogicNoParity).texts,
            (std::vector<std::string>{"2.0ms", "55"}));
  // The same low narrower than 61 pixels (10 ms per 5 pixels) gets no label.
  EXPECT_EQ(Lay(FromIntervals(low), kLogicLin, 0, 10000).texts, std::vector<std::string>{"55"});

  // A short bit: the byte with " #".
  std::vector<uint32_t> shortBit = Char55();
  shortBit[3] = 50;
  EXPECT_EQ(Lay(FromIntervals(shortBit), kLogicNoParity).texts, std::vector<std::string>{"55 #"});
}

TEST(WavePicture, OneStampDrawsNoWaveAndAScrolledViewStartsIdleHigh) {
  EXPECT_FALSE(Lay({1000}, kLogicNoParity).pic.hasWave);
  std::vector<uint32_t> ticks;
  for (int i = 0; i < 5; ++i) {
    for (uint32_t t : Char55()) ticks.push_back(t);
    ticks.push_back(500);
  }
  const Laid scrolled = Lay(FromIntervals(ticks), kLogicNoParity, 4);
  EXPECT_EQ(scrolled.pic.leadInY, 10);
  // Scrolled into the middle of the first character: its edges carry no label; the next
  // characters do.
  EXPECT_EQ(scrolled.texts.front(), "55");
  EXPECT_GT(scrolled.pic.labels.front().x, 55 + 5 * 10);
}

TEST(WavePicture, AnIntervalLongerThanALaneIsShortenedToDashes) {
  // 0x55, then one second of idle line, then 0x55.
  std::vector<uint32_t> ticks = Char55();
  ticks.push_back(625000);
  for (uint32_t t : Char55()) ticks.push_back(t);
  const Laid laid = Lay(FromIntervals(ticks), kLogicNoParity);
  ASSERT_EQ(laid.pic.dashes.size(), 4u);
  EXPECT_EQ(laid.pic.dashes[0].from.x, 10);
  EXPECT_EQ(laid.pic.dashes[0].from.y, 80);  // the high level of the second lane
  // The second character starts at x = 55 of that lane.
  const WaveLabel* second = nullptr;
  for (const WaveLabel& l : laid.pic.labels) {
    if (l.text == "55" && l.y > 70) second = &l;
  }
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->x, 55 + 86 / 2 - 12);
}

TEST(WavePicture, AMillionEdgesInViewCostOnlyThePixelsShown) {
  // 1,000,000 bit-long intervals at 10 ms per 5 pixels: thousands of edges per pixel column.
  std::vector<uint32_t> stamps(1000000);
  for (size_t i = 0; i < stamps.size(); ++i) stamps[i] = static_cast<uint32_t>(0xFFF00000u + i * 60u);
  const Laid laid = Lay(stamps, kLogicNoParity, 0, 10000);
  size_t points = 0;
  for (const auto& line : laid.pic.polylines) points += line.size();
  // At most a few points per pixel column of the seven lanes.
  EXPECT_LT(points, 4u * 1000u * 8u);
  EXPECT_LT(laid.pic.labels.size(), 8u * 1000u / 14u);
  // 96 s of signal; the lanes show about 14 s of it.
  EXPECT_GT(laid.pic.visibleEdges, 140000);
  EXPECT_LT(laid.pic.visibleEdges, 170000);
}

TEST(WavePicture, ALongGapIsLabelledAlsoWhenItStartsInAColumnOfSeveralCharacters) {
  // At 10 ms per 5 pixels (2 ms a pixel column), ten 0xFF characters 100 us apart share the
  // first columns; then 1.5 s of idle line, then one more character.
  std::vector<uint32_t> ticks;
  for (int i = 0; i < 10; ++i) {
    if (i > 0) ticks.push_back(540 + 63);  // stop bit, the rest of the character and 100 us
    ticks.push_back(60);                   // the start bit: the only low of 0xFF
  }
  ticks.push_back(540 + 937500);  // 1.5 s idle
  ticks.push_back(60);
  const Laid laid = Lay(FromIntervals(ticks), kLogicNoParity, 0, 10000);
  bool found = false;
  for (const std::string& text : laid.texts) found = found || text.rfind("1500.", 0) == 0;
  EXPECT_TRUE(found) << ::testing::PrintToString(laid.texts);
}

}  // namespace
}  // namespace vq
