#include "logic/wave_layout.h"

#include <algorithm>

#include "logic/scale_divider.h"

namespace vq {

namespace {

// Rough width of a label in the view's font: enough to tell overlapping labels apart.
constexpr int kLabelCharWidth = 7;

int ToInt(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, -1000000000, 1000000000));
}

// Writes labels, leaving out those that would overwrite the previous one in the same row.
class LabelWriter {
 public:
  explicit LabelWriter(std::vector<WaveLabel>& out) : out_(out) {}

  // `chars` is the text's length; `text` makes it only when the label is written.
  template <typename MakeText>
  void Add(int x, int y, int chars, MakeText text) {
    const int right = x + chars * kLabelCharWidth;
    // From the newest row: the lane being laid out added its rows last, and a wide view has
    // hundreds of rows.
    for (auto row = rows_.rbegin(); row != rows_.rend(); ++row) {
      if (row->first == y) {
        if (x < row->second) return;
        row->second = right;
        out_.push_back({x, y, text()});
        return;
      }
    }
    rows_.emplace_back(y, right);
    out_.push_back({x, y, text()});
  }

 private:
  std::vector<WaveLabel>& out_;
  std::vector<std::pair<int, int>> rows_;  // y, right end of the last label written there
};

// Collects the pixels of a polyline column by column (x never decreases): the column being
// walked keeps its y extent. A column left with a single pixel joins the horizontal run at that
// y; one left with a vertical extent joins the block of neighbouring columns with the same extent.
class ColumnReducer {
 public:
  explicit ColumnReducer(std::vector<WaveRect>& out) : out_(out) {}

  void Point(int x, int y) {
    if (open_ && x < x_) End();
    if (!open_) {
      open_ = true;
      x_ = x;
      low_ = high_ = y;
      return;
    }
    if (x == x_) {
      low_ = std::min(low_, y);
      high_ = std::max(high_, y);
      return;
    }
    // A horizontal line from the column being walked to x (a polyline's lines are axis-aligned;
    // were one not, its pixels between the end points would be left out).
    FlushColumn();
    if (x > x_ + 1) Extend(run_, x_ + 1, y, x - 1, y);
    x_ = x;
    low_ = high_ = y;
  }

  void End() {
    if (!open_) return;
    FlushColumn();
    Emit(run_);
    Emit(block_);
    open_ = false;
  }

 private:
  struct Pending {
    bool open = false;
    WaveRect rect;
  };

  void FlushColumn() {
    if (low_ == high_) {
      Extend(run_, x_, low_, x_, low_);
    } else {
      Extend(block_, x_, low_, x_, high_);
    }
  }
  // Joins a rectangle to the pending one when it continues it to the right with the same rows;
  // otherwise the pending one is done and the new one takes its place. (Coordinates one by one:
  // a rectangle built whole and copied at once stalls the processor on every column.)
  void Extend(Pending& pending, int left, int top, int right, int bottom) {
    if (pending.open && pending.rect.top == top && pending.rect.bottom == bottom &&
        pending.rect.right + 1 >= left) {
      pending.rect.right = std::max(pending.rect.right, right);
      return;
    }
    Emit(pending);
    pending.open = true;
    pending.rect.left = left;
    pending.rect.top = top;
    pending.rect.right = right;
    pending.rect.bottom = bottom;
  }
  void Emit(Pending& pending) {
    if (pending.open) out_.push_back(pending.rect);
    pending.open = false;
  }

  std::vector<WaveRect>& out_;
  bool open_ = false;
  int x_ = 0, low_ = 0, high_ = 0;  // the column being walked
  Pending run_;                     // single pixels at one y
  Pending block_;                   // columns with one vertical extent
};

}  // namespace

void ReduceToPixelColumns(const std::vector<std::vector<WavePoint>>& polylines, double pixelRatio,
                          std::vector<WaveRect>& rects) {
  rects.clear();
  ColumnReducer reducer(rects);
  auto reduce = [&](auto device) {
    for (const std::vector<WavePoint>& line : polylines) {
      if (line.size() < 2) continue;  // a lone point draws nothing
      for (const WavePoint& p : line) reducer.Point(device(p.x), device(p.y));
      reducer.End();
    }
  };
  const int whole = static_cast<int>(pixelRatio);
  if (whole == pixelRatio) {
    reduce([whole](int v) { return v * whole; });
  } else {
    reduce([pixelRatio](int v) {
      const double d = v * pixelRatio;
      const int truncated = static_cast<int>(d);
      return truncated > d ? truncated - 1 : truncated;  // rounded down
    });
  }
}

std::vector<WaveRect> ReduceToPixelColumns(const std::vector<std::vector<WavePoint>>& polylines,
                                           double pixelRatio) {
  std::vector<WaveRect> rects;
  ReduceToPixelColumns(polylines, pixelRatio, rects);
  return rects;
}

WaveGeometry MakeWaveGeometry(int right, int bottom) {
  WaveGeometry g;
  g.right = right;
  g.bottom = bottom;
  g.laneEnd = right >= 5 ? 5 + (right - 5) / 50 * 50 : 5;
  g.extraBands = bottom >= 115 ? (bottom - 45) / 70 : 0;
  return g;
}

void StampTimeline::Update(const uint32_t* stamps, int count) {
  if (count < Count()) ticks_.clear();
  if (count <= 0) return;
  size_t i = ticks_.size();
  ticks_.resize(static_cast<size_t>(count));
  if (i == 0) {
    ticks_[0] = 0;
    i = 1;
  }
  for (; i < ticks_.size(); ++i) ticks_[i] = ticks_[i - 1] + StampDelta(stamps[i - 1], stamps[i]);
}

int StampTimeline::FirstAtOrAfter(int from, uint64_t ticks) const {
  from = std::clamp(from, 0, Count());
  // The answer is mostly a few stamps on (the edges of one pixel column): steps doubling from
  // `from` bracket it before the binary search, which then stays in a few cache lines.
  size_t low = static_cast<size_t>(from);
  size_t high = low;
  for (size_t step = 1; high < ticks_.size() && ticks_[high] < ticks; step *= 2) {
    low = high + 1;
    high = std::min(ticks_.size(), high + step);
  }
  return static_cast<int>(std::lower_bound(ticks_.begin() + static_cast<std::ptrdiff_t>(low),
                                           ticks_.begin() + static_cast<std::ptrdiff_t>(high), ticks) -
                          ticks_.begin());
}

void StampTimeline::Prefetch(int from, int to) const {
#if defined(__GNUC__) || defined(__clang__)
  // One request per cache line of eight running times, and one for the range's last.
  constexpr int kPerLine = 64 / sizeof(uint64_t);
  from = std::clamp(from, 0, Count());
  to = std::clamp(to, from, Count());
  for (int i = from; i < to; i += kPerLine) __builtin_prefetch(&ticks_[static_cast<size_t>(i)]);
  if (to > from) __builtin_prefetch(&ticks_[static_cast<size_t>(to - 1)]);
#else
  // No way to ask here: the search reads them when it needs them.
  (void)from;
  (void)to;
#endif
}

std::string ByteLabel(uint64_t value, bool error) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text{kHex[(value >> 4) & 0xF], kHex[value & 0xF]};
  if (error) text += " #";
  return text;
}

std::string GapLabel(uint64_t durationUs) {
  return std::to_string(durationUs / 1000) + "." + std::to_string((durationUs / 100) % 10) + "ms";
}

WavePicture BuildWavePicture(int count, const StampTimeline& timeline,
                             const CaptureDecoder& decoder, const WaveParams& params,
                             const WaveGeometry& geometry) {
  WavePicture pic;
  BuildWavePicture(count, timeline, decoder, params, geometry, pic);
  return pic;
}

void BuildWavePicture(int count, const StampTimeline& timeline, const CaptureDecoder& decoder,
                      const WaveParams& params, const WaveGeometry& geometry, WavePicture& pic) {
  // A picture afresh in the storage of the last one: a wide view holds hundreds of thousands of
  // points, allocated once instead of on every scroll.
  std::vector<std::vector<WavePoint>> polylines = std::move(pic.polylines);
  std::vector<WaveLine> dashes = std::move(pic.dashes);
  std::vector<WaveLabel> labelTexts = std::move(pic.labels);
  pic = WavePicture();
  pic.polylines = std::move(polylines);
  pic.dashes = std::move(dashes);
  pic.dashes.clear();
  pic.labels = std::move(labelTexts);
  pic.labels.clear();
  size_t linesUsed = 0;
  std::vector<WavePoint>* line = nullptr;  // the polyline being laid out
  auto newLine = [&pic, &linesUsed, &line] {
    if (linesUsed == pic.polylines.size()) pic.polylines.emplace_back();
    line = &pic.polylines[linesUsed++];
    line->clear();
  };
  // Each coordinate stored on its own: a point made whole first and then copied is read back as
  // one word from two just written, which stalls the processor on every point.
  auto addPoint = [&line](int x, int y) {
    WavePoint& p = line->emplace_back();
    p.x = x;
    p.y = y;
  };

  pic.geometry = geometry;
  count = std::min(count, timeline.Count());
  int first = std::clamp(params.firstIndex, 0, std::max(0, count - 1));
  pic.leadInY = first == 0 ? 22 : 10;
  const int R = geometry.laneEnd;
  if (count < 2 || R <= 55) {
    pic.polylines.clear();
    return;
  }
  pic.hasWave = true;

  const int64_t scale = std::max(1, params.timeScale);
  const int64_t frameWidth = static_cast<int64_t>(params.timing.frameTime) * 5 / scale;
  const int lastLane = geometry.extraBands + 1;
  const std::vector<DecodedMark>& marks = decoder.Marks();
  LabelWriter labels(pic.labels);

  int lane = 0;
  int64_t x = 55;
  int segmentBase = first;  // positions are measured from this edge's time
  const ScaleDivider byScale(static_cast<uint64_t>(scale));
  auto pos = [&](int edge) {
    return static_cast<int64_t>(byScale((timeline.Ticks(edge) - timeline.Ticks(segmentBase)) * 8));
  };
  // The first running time (from segmentBase) in pixel column c.
  auto columnStart = [&](int64_t c) {
    return (static_cast<uint64_t>(c) * static_cast<uint64_t>(scale) + 7) / 8;
  };
  // pos(edge) for an edge in column `from` or after it: in a dense capture mostly that column or
  // the next, told apart without a division.
  auto posFrom = [&](int edge, int64_t from) {
    const uint64_t t = timeline.Ticks(edge) - timeline.Ticks(segmentBase);
    if (t < columnStart(from + 1)) return from;
    if (t < columnStart(from + 2)) return from + 1;
    return pos(edge);
  };
  // The level after edge first + j - 1: low for odd j.
  auto levelY = [&](int j) { return 10 + 70 * lane + ((j & 1) ? 25 : 0); };
  auto widthBetween = [&](int from, int to) {
    to = std::min(to, count - 1);
    if (to <= from) return int64_t{0};
    return static_cast<int64_t>(byScale((timeline.Ticks(to) - timeline.Ticks(from)) * 8));
  };
  auto addLabel = [&](const DecodedMark& m) {
    const int l = m.edge;
    const bool low = ((l - first) & 1) == 0;
    const int laneTop = 70 * lane;
    const int yA = laneTop + (low ? 13 : -12);
    const int yB = laneTop + (low ? 45 : 20);
    const int yC = laneTop + (low ? 37 : 12);
    const int64_t o = widthBetween(l, m.next);
    const bool beyond = x + o > R;
    switch (m.result) {
      case DECODE_OK:
        labels.Add(ToInt(beyond ? x + 10 : x + o / 2 - 12), yB, 2,
                   [&] { return ByteLabel(m.value, false); });
        break;
      case DECODE_ERROR:
        labels.Add(ToInt(beyond ? x + 10 : x + o / 2 - 16), yB, 4,
                   [&] { return ByteLabel(m.value, true); });
        break;
      case DECODE_GAP:
      case DECODE_BREAK:
        if (o > frameWidth && o > 60) {
          const int lx = ToInt(beyond ? x + (R - x) / 2 : x + o / 2 - 20);
          if (m.result == DECODE_BREAK) {
            labels.Add(lx, yA, 3, [] { return std::string("BRK"); });
          } else {
            // "ms", ".", a tenth and at least one digit of the whole milliseconds.
            int digits = 1;
            for (uint64_t ms = m.value / 1000; ms >= 10; ms /= 10) ++digits;
            labels.Add(lx, (l & 1) ? yC : yA, digits + 4, [&] { return GapLabel(m.value); });
          }
        }
        break;
      default:
        break;
    }
  };

  size_t mi = decoder.FirstMarkAtOrAfter(first);
  newLine();
  addPoint(55, pic.leadInY);
  int j = 1;
  int y = 10;
  int64_t here = 0;  // pos(l): each edge's position is worked out once, as the next edge's
  int lastSpan = 0;  // edges after the first in the last column that had several
  int fetched = 0;   // the running times before this one have been asked for
  while (first + j < count) {
    int l = first + j - 1;
    y = levelY(j);
    addPoint(ToInt(x), y);
    while (mi < marks.size() && marks[mi].edge < l) ++mi;
    if (mi < marks.size() && marks[mi].edge == l) addLabel(marks[mi]);

    // Edges that fall in the same pixel column: one vertical line over both levels.
    int64_t next = posFrom(l + 1, here);
    if (next == here) {
      // The search for the column's last edge reads running times ahead, each read waiting for
      // its cache line in turn when the edges are dense: those of the next few columns (four
      // times as many edges as the last column of several had, and 64 more) are asked for first,
      // so that the processor fetches them meanwhile.
      const int ahead = static_cast<int>(std::min<int64_t>(count, int64_t{l} + 1 + int64_t{4} * lastSpan + 64));
      if (ahead > fetched) {
        timeline.Prefetch(std::max(fetched, l + 1), ahead);
        fetched = ahead;
      }
      const uint64_t limit = timeline.Ticks(segmentBase) + columnStart(here + 1);
      const int k = std::min(timeline.FirstAtOrAfter(l + 1, limit), count) - 1;
      lastSpan = k - l;
      const int jk = k - first + 1;
      const int other = levelY(j + 1);
      const int after = levelY(jk);
      addPoint(ToInt(x), other);
      if (after != other) addPoint(ToInt(x), after);
      while (mi < marks.size() && marks[mi].edge <= l) ++mi;
      const size_t firstInColumn = mi;
      if (mi < marks.size() && marks[mi].edge <= k) addLabel(marks[mi]);
      // The column's last edge starts the one interval that leaves it: a gap or break there may
      // be wide enough for a label of its own.
      while (mi < marks.size() && marks[mi].edge < k) ++mi;
      if (mi != firstInColumn && mi < marks.size() && marks[mi].edge == k) addLabel(marks[mi]);
      while (mi < marks.size() && marks[mi].edge <= k) ++mi;
      j = jk;
      l = k;  // in the same column: pos(k) is `here`
      y = after;
      if (first + j >= count) break;
      next = posFrom(l + 1, here);
    }

    // The interval from edge l to edge l + 1, folded into the lanes.
    const int64_t w = next - here;
    if (x + w > R) {
      addPoint(R, y);
      x = x + w - R;
      ++lane;
      y += 70;
      newLine();
      addPoint(5, y);
      x += 5;
      if (x > R) {
        // Longer than a lane: shortened to the dashes at the start of the next one.
        for (int d = 10; d <= 40; d += 10) pic.dashes.push_back({{d, y}, {d + 5, y}});
        newLine();
        addPoint(50, y);
        x = 55;
        segmentBase = l + 1;
        next = 0;
      }
    } else {
      x += w;
    }
    addPoint(ToInt(x), y);
    if (lane > lastLane) break;
    ++j;
    here = next;
  }
  pic.visibleEdges = j;
  pic.polylines.resize(linesUsed);
  if (first + j >= count) {
    pic.endOfCapture = true;
    const int laneHigh = 10 + 70 * lane;
    const int mid = y == laneHigh ? y + 12 : y - 12;
    pic.endTick = {{ToInt(x), y}, {ToInt(x), mid}};
    pic.endLine = {{ToInt(x), mid}, {ToInt(x) + 50, mid}};
  }
}

}  // namespace vq
