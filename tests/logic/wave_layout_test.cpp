#include "logic/wave_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "logic/edge_decoder.h"
#include "logic/logic_timing.h"
#include "usb/emulated/logic_engine.h"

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

// A picture laid out into the storage of another (the analyser's, on every scroll) is the one laid
// out afresh: nothing of the other is left, whichever was larger.
TEST(WavePicture, LaidOutOverAnotherItIsTheSameAsAFreshOne) {
  std::vector<uint32_t> ticks;
  for (int i = 0; i < 400; ++i) {
    for (uint32_t t : Char55()) ticks.push_back(t);
    ticks.push_back(i % 9 == 0 ? 625000 : 700 + 37 * (i % 11));  // now and then a second of idle line
  }
  const std::vector<uint32_t> stamps = FromIntervals(ticks);
  const int count = static_cast<int>(stamps.size());
  StampTimeline timeline;
  timeline.Update(stamps.data(), count);
  const LogicTiming t = MakeLogicTiming(10400, kLogicNoParity);
  CaptureDecoder decoder;
  decoder.Update(stamps.data(), count, t);
  auto params = [&t](int first, int scale) {
    WaveParams p;
    p.firstIndex = first;
    p.timeScale = scale;
    p.timing = t;
    return p;
  };
  struct View {
    int first, scale, width, height;
  };
  const View views[] = {{0, 50, 1000, 500}, {count - 40, 50, 1000, 500}, {0, 10000, 1920, 1080},
                        {200, 1000, 300, 100}, {count - 1, 10, 1000, 500}, {0, 50, 40, 40}};
  WavePicture reused;
  for (const View& before : views) {
    for (const View& after : views) {
      BuildWavePicture(count, timeline, decoder, params(before.first, before.scale),
                       MakeWaveGeometry(before.width, before.height), reused);
      BuildWavePicture(count, timeline, decoder, params(after.first, after.scale),
                       MakeWaveGeometry(after.width, after.height), reused);
      const WavePicture fresh = BuildWavePicture(count, timeline, decoder, params(after.first, after.scale),
                                                 MakeWaveGeometry(after.width, after.height));
      auto points = [](const WavePicture& pic) {
        std::vector<std::vector<std::pair<int, int>>> out;
        for (const auto& line : pic.polylines) {
          out.emplace_back();
          for (const WavePoint& p : line) out.back().emplace_back(p.x, p.y);
        }
        return out;
      };
      auto labels = [](const WavePicture& pic) {
        std::vector<std::tuple<int, int, std::string>> out;
        for (const WaveLabel& l : pic.labels) out.emplace_back(l.x, l.y, l.text);
        return out;
      };
      auto rest = [](const WavePicture& pic) {
        return std::vector<int>{pic.hasWave, pic.leadInY, pic.endOfCapture, pic.endTick.from.x, pic.endTick.from.y,
                                pic.endTick.to.y, pic.endLine.to.x, pic.visibleEdges,
                                static_cast<int>(pic.dashes.size()), pic.geometry.laneEnd, pic.geometry.extraBands};
      };
      const std::string views = "from " + std::to_string(before.first) + "/" + std::to_string(before.scale) +
                                " to " + std::to_string(after.first) + "/" + std::to_string(after.scale);
      EXPECT_EQ(points(reused), points(fresh)) << views;
      EXPECT_EQ(labels(reused), labels(fresh)) << views;
      EXPECT_EQ(rest(reused), rest(fresh)) << views;
    }
  }
}

// The first stamp at or after a running time, from any index on, as a search through the whole
// timeline finds it: just ahead, far ahead, beyond the end, and before `from`.
TEST(StampTimeline, FindsTheFirstStampAtOrAfterATimeFromAnyIndex) {
  std::vector<uint32_t> ticks;
  std::mt19937 random(3);
  for (int i = 0; i < 5000; ++i) ticks.push_back(random() % 4 == 0 ? 60 + random() % 100000 : 1 + random() % 60);
  const std::vector<uint32_t> stamps = FromIntervals(ticks, 0xFFFFF000u);  // the counter wraps
  StampTimeline timeline;
  timeline.Update(stamps.data(), static_cast<int>(stamps.size()));
  std::vector<uint64_t> all;
  for (int i = 0; i < timeline.Count(); ++i) all.push_back(timeline.Ticks(i));
  for (const int from : {0, 1, 17, 2500, 4999, 5000, 5001}) {
    for (int probe = 0; probe < 300; ++probe) {
      const int near = std::min(timeline.Count() - 1, from + probe % 40);
      const uint64_t target = probe % 3 == 0 ? all[static_cast<size_t>(near)]       // exactly a stamp
                              : probe % 3 == 1 ? all[static_cast<size_t>(near)] + 1  // just after one
                                               : random() % (all.back() + 1000);     // anywhere
      const int from0 = std::min(from, timeline.Count());
      const int expected = static_cast<int>(
          std::lower_bound(all.begin() + from0, all.end(), target) - all.begin());
      EXPECT_EQ(timeline.FirstAtOrAfter(from, target), expected) << from << " " << target;
    }
  }
}

// ---- The wave reduced to pixel columns ----------------------------------------------------------

// The pixels of axis-aligned lines and rectangles, both ends included, in a width x height bitmap.
class Pixels {
 public:
  Pixels(int width, int height) : width_(width), height_(height), set_(static_cast<size_t>(width * height)) {}
  void Rect(const WaveRect& r) { Line({r.left, r.top}, {r.right, r.bottom}); }
  void Line(WavePoint a, WavePoint b) {
    for (int x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x) {
      for (int y = std::min(a.y, b.y); y <= std::max(a.y, b.y); ++y) Set(x, y);
    }
  }
  bool operator==(const Pixels& other) const { return set_ == other.set_; }
  size_t Count() const { return static_cast<size_t>(std::count(set_.begin(), set_.end(), uint8_t{1})); }

 private:
  void Set(int x, int y) {
    if (x >= 0 && x < width_ && y >= 0 && y < height_) set_[static_cast<size_t>(y * width_ + x)] = 1;
  }
  int width_, height_;
  std::vector<uint8_t> set_;  // a byte a pixel: compared as a block, also in an unoptimised build
};

Pixels OfPolylines(const std::vector<std::vector<WavePoint>>& polylines, int width, int height) {
  Pixels pixels(width, height);
  for (const auto& line : polylines) {
    for (size_t i = 1; i < line.size(); ++i) pixels.Line(line[i - 1], line[i]);
  }
  return pixels;
}

Pixels OfRects(const std::vector<WaveRect>& rects, int width, int height) {
  Pixels pixels(width, height);
  for (const WaveRect& r : rects) pixels.Rect(r);
  return pixels;
}

TEST(WaveColumns, EdgesInOneColumnBecomeOneVerticalExtentAndNeighboursOneRectangle) {
  // The lead-in's end, a falling edge at 55, a low to 60, three edges in column 60, two in 61
  // (the same extent: one rectangle over both columns), a high to 70, edges in 70, a low to 72;
  // a lone point draws nothing.
  const std::vector<std::vector<WavePoint>> polylines = {
      {{55, 22}, {55, 35}, {60, 35}, {60, 10}, {60, 35}, {60, 10}, {61, 10}, {61, 35}, {61, 10},
       {70, 10}, {70, 35}, {72, 35}},
      {{5, 80}}};
  std::vector<WaveRect> rects = ReduceToPixelColumns(polylines);
  auto key = [](const WaveRect& r) { return std::make_tuple(r.left, r.top, r.right, r.bottom); };
  std::sort(rects.begin(), rects.end(), [&](const WaveRect& a, const WaveRect& b) { return key(a) < key(b); });
  const std::vector<std::tuple<int, int, int, int>> expected = {
      {55, 22, 55, 35}, {56, 35, 59, 35}, {60, 10, 61, 35}, {62, 10, 69, 10}, {70, 10, 70, 35},
      {71, 35, 72, 35}};
  ASSERT_EQ(rects.size(), expected.size());
  for (size_t i = 0; i < rects.size(); ++i) EXPECT_EQ(key(rects[i]), expected[i]) << i;
}

// A capture of `count` stamps: a continuous run of bits (dense) or random K-line traffic.
std::vector<uint32_t> Capture(bool dense, size_t count) {
  if (dense) {
    std::vector<uint32_t> s(count);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint32_t>(0xFFF00000u + i * 60u);
    return s;
  }
  emu::KLineEdgeWriter w(0xFFF00000u, 0.0);
  std::mt19937 random(11);
  while (w.Stamps().size() < count) {
    w.Byte(static_cast<uint8_t>(random()), 10400);
    w.Idle(random() % 8 == 0 ? 20000.0 + random() % 30000 : 1000.0 + random() % 4000);
  }
  std::vector<uint32_t> s = w.Stamps();
  s.resize(count);
  return s;
}

// At every time scale, from the start, the middle and near the end: the rectangles the view draws
// cover exactly the pixels of the wave's polylines, no pixel column of a lane lies in two vertical
// extents, and their number is bound by the columns on screen, not by the edges: a dense capture
// at the widest scales is one rectangle a lane.
TEST(WaveColumns, TheReducedWaveCoversThePolylinesPixelsWithOneVerticalExtentPerColumn) {
  constexpr int kWidth = 1000, kHeight = 500;
  for (const bool dense : {true, false}) {
    const std::vector<uint32_t> stamps = Capture(dense, 200000);
    const int count = static_cast<int>(stamps.size());
    for (const int scale : kLogicTimeScales) {
      for (const int first : {0, count / 2, count - 2000}) {
        const Laid laid = Lay(stamps, kLogicNoParity, first & ~1, scale, kWidth, kHeight);
        const WavePicture& pic = laid.pic;
        ASSERT_TRUE(pic.hasWave);
        const Pixels expected = OfPolylines(pic.polylines, kWidth, kHeight);
        const std::vector<WaveRect> rects = ReduceToPixelColumns(pic.polylines);
        EXPECT_TRUE(OfRects(rects, kWidth, kHeight) == expected)
            << "dense " << dense << " scale " << scale << " first " << first;
        EXPECT_GT(expected.Count(), 0u);
        std::map<std::pair<int, int>, int> extents;  // (lane, x) -> vertical extents over it
        for (const WaveRect& r : rects) {
          if (r.top == r.bottom) continue;
          for (int x = r.left; x <= r.right; ++x) ++extents[{r.top / 70, x}];
        }
        for (const auto& [column, n] : extents) {
          EXPECT_EQ(n, 1) << "lane " << column.first << " x " << column.second << " scale " << scale;
        }
        const size_t lanes = static_cast<size_t>(pic.geometry.extraBands + 3);
        EXPECT_LE(rects.size(), lanes * static_cast<size_t>(pic.geometry.laneEnd + 1))
            << "dense " << dense << " scale " << scale;
        // Edges 96 us apart, at 500 us per 5 pixels and wider: every column holds edges.
        if (dense && scale >= 500) {
          EXPECT_LE(rects.size(), lanes * 3) << scale;
        }
      }
    }
  }
}

// The wave's path as the plain walk lays it out, edge by edge with a division for every position
// (the running time from the lane's first edge times 8 over the scale, truncated): the pixels it
// covers, the edges shown and where the capture's end is drawn.
struct PlainWalk {
  PlainWalk(int width, int height) : pixels(width, height) {}
  Pixels pixels;
  int visibleEdges = 0;
  bool endOfCapture = false;
  WavePoint end;
};

struct ViewSize {
  int width, height;
};

PlainWalk WalkEdgeByEdge(const std::vector<uint32_t>& stamps, int first, int scale, const WaveGeometry& g,
                         int width, int height) {
  PlainWalk walk(width, height);
  const int count = static_cast<int>(stamps.size());
  std::vector<uint64_t> running(stamps.size(), 0);
  for (size_t i = 1; i < stamps.size(); ++i) running[i] = running[i - 1] + uint32_t(stamps[i] - stamps[i - 1]);
  first = std::clamp(first, 0, std::max(0, count - 1));
  if (count < 2) return walk;
  int base = first;
  auto pos = [&](int edge) { return static_cast<int64_t>((running[edge] - running[base]) * 8 / uint64_t(scale)); };
  WavePoint at{55, first == 0 ? 22 : 10};
  auto lineTo = [&](int64_t x, int y) {
    const WavePoint to{static_cast<int>(x), y};
    walk.pixels.Line(at, to);
    at = to;
  };
  int lane = 0;
  int64_t x = 55;
  int y = 10;
  int j = 1;
  int64_t w = -1;  // the last interval's width (none yet)
  for (; first + j < count; ++j) {
    const int l = first + j - 1;
    y = 10 + 70 * lane + ((j & 1) ? 25 : 0);
    lineTo(x, y);
    w = pos(l + 1) - pos(l);
    if (x + w > g.laneEnd) {
      lineTo(g.laneEnd, y);
      x = x + w - g.laneEnd + 5;
      ++lane;
      y += 70;
      at = {5, y};
      if (x > g.laneEnd) {
        for (int d = 10; d <= 40; d += 10) walk.pixels.Line({d, y}, {d + 5, y});
        at = {50, y};
        x = 55;
        base = l + 1;
      }
    } else {
      x += w;
    }
    lineTo(x, y);
    if (lane > g.extraBands + 1) break;
  }
  walk.visibleEdges = j;
  walk.endOfCapture = first + j >= count;
  if (walk.endOfCapture && w == 0) {
    // The last edge in the column of the one before: the column's extent takes in the level after
    // it, where the capture's end is then drawn from.
    const int after = 10 + 70 * lane + ((j & 1) ? 25 : 0);
    lineTo(x, after);
    y = after;
  }
  walk.end = {static_cast<int>(x), y};
  return walk;
}

// The picture's positions are worked out without a division for most edges and its columns found
// by searching forward: its wave covers the same pixels as the plain walk's, shows as many edges
// and ends the capture at the same place, for captures of none to a million stamps, intervals of
// a tick to the counter's whole 32-bit range, a counter that wraps, every time scale (and a few
// others), from the capture's start to its last edges.
TEST(WavePicture, LaysTheWaveOutWhereThePlainWalkWithADivisionPerEdgeDoes) {
  std::mt19937 random(29);
  auto intervals = [&random](size_t n) {
    std::vector<uint32_t> ticks;
    for (size_t i = 0; i < n; ++i) {
      switch (random() % 8) {
        case 0: ticks.push_back(0xFFFFFFFFu - random() % 3); break;  // the counter's whole range
        case 1: ticks.push_back(random()); break;
        case 2: ticks.push_back(1000 + random() % 100000); break;
        case 3: ticks.push_back(60); break;
        default: ticks.push_back(1 + random() % 4); break;  // many edges in a pixel column
      }
    }
    return ticks;
  };
  std::vector<std::vector<uint32_t>> captures = {{}, {7}, {0xFFFFFFF0u, 0x10u}, {1, 2, 3}};
  for (const size_t n : {40, 3000}) captures.push_back(FromIntervals(intervals(n), 0xFFFFFF00u));
  // Stamps mostly a few ticks apart, many in every pixel column; a fifth of the buffer keeps the
  // test quick in the sanitizer builds, and how many edges a column holds does not depend on it.
  std::vector<uint32_t> dense(200000);
  for (size_t i = 1; i < dense.size(); ++i) dense[i] = dense[i - 1] + (random() % 5000 == 0 ? random() : 1 + random() % 70);
  captures.push_back(dense);
  // A million intervals of the counter's whole range: a running time of 2^52 ticks at the end.
  std::vector<uint32_t> longest(1000000);
  for (size_t i = 1; i < longest.size(); ++i) longest[i] = longest[i - 1] - 1 - static_cast<uint32_t>(random() % 2);
  captures.push_back(longest);
  const CaptureDecoder decoder;  // no labels: the wave only
  std::vector<int> scales(std::begin(kLogicTimeScales), std::end(kLogicTimeScales));
  for (const int odd : {1, 3, 7, 9999}) scales.push_back(odd);
  for (const std::vector<uint32_t>& stamps : captures) {
    const int count = static_cast<int>(stamps.size());
    StampTimeline timeline;
    timeline.Update(stamps.data(), count);
    for (const int scale : scales) {
      for (const int first : {0, 2, count / 2, count - 3, count - 2, count - 1}) {
        if (first < 0) continue;
        for (const ViewSize view : {ViewSize{1000, 500}, ViewSize{300, 200}}) {
          const WaveGeometry g = MakeWaveGeometry(view.width, view.height);
          WaveParams params;
          params.firstIndex = first;
          params.timeScale = scale;
          const WavePicture pic = BuildWavePicture(count, timeline, decoder, params, g);
          const int width = view.width + 60, height = view.height + 200;
          const PlainWalk walk = WalkEdgeByEdge(stamps, first, scale, g, width, height);
          Pixels laid = OfPolylines(pic.polylines, width, height);
          for (const WaveLine& d : pic.dashes) laid.Line(d.from, d.to);
          const std::string where = "count " + std::to_string(count) + " scale " + std::to_string(scale) +
                                    " first " + std::to_string(first) + " width " + std::to_string(view.width);
          EXPECT_TRUE(laid == walk.pixels) << where;
          if (!pic.hasWave) continue;
          EXPECT_EQ(pic.visibleEdges, walk.visibleEdges) << where;
          EXPECT_EQ(pic.endOfCapture, walk.endOfCapture) << where;
          if (pic.endOfCapture) {
            EXPECT_EQ(pic.endTick.from.x, walk.end.x) << where;
            EXPECT_EQ(pic.endTick.from.y, walk.end.y) << where;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace vq
