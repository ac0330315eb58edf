// The folded square wave as a picture the view only has to draw: the capture from the first edge
// shown is laid out along horizontal lanes (5 pixels per time-scale unit), each edge a vertical
// line, each interval a horizontal one at its level, with the decoded bytes, idle gaps and breaks
// written beside it.
//
// Geometry, from the client rectangle (0, 0, right, bottom): every lane ends at R, the largest
// 5 + 50k not above right; E = (bottom - 45) / 70 bands lie below the first one (0 when bottom is
// below 115). Lane n has its high level at y = 10 + 70n and its low level 25 lower; the first
// interval starts at x = 55.
//
// Positions come from the time since the start of the lane run (truncated once), so many short
// intervals keep their true total width; an interval that reaches beyond the next lane is shortened
// (dashes at the start of that lane, then x = 55). Edges that share one pixel column are drawn as
// one vertical line, found by binary search in the capture's running time, and of the labels that
// would overlap in a row only the first is written: what a paint costs depends on the pixels shown,
// not on how many stamps the buffer holds. For drawing, the wave's polylines are reduced to what
// each pixel column of the screen shows: one vertical extent per column, one rectangle for
// neighbouring columns with the same extent and one horizontal line for a run of columns at one
// level, so a dense capture costs at most one short line per column, and a lane full of edges one
// rectangle. The view reduces them once, for the pixels of the screen it is on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "logic/edge_decoder.h"
#include "logic/logic_timing.h"

namespace vq {

struct WaveGeometry {
  int right = 0;
  int bottom = 0;
  int laneEnd = 5;     // R
  int extraBands = 0;  // E
};
WaveGeometry MakeWaveGeometry(int right, int bottom);

// The running time of a capture: Ticks(i) = ticks from stamp 0 to stamp i, each difference taken
// modulo 2^32 and summed in 64 bits. Extended as stamps arrive.
class StampTimeline {
 public:
  void Update(const uint32_t* stamps, int count);
  void Reset() { ticks_.clear(); }
  uint64_t Ticks(int i) const { return ticks_[static_cast<size_t>(i)]; }
  int Count() const { return static_cast<int>(ticks_.size()); }
  // The first index >= from whose running time is at least `ticks` (Count() when none).
  int FirstAtOrAfter(int from, uint64_t ticks) const;
  // Asks the processor to fetch the running times of stamps [from, to) into its cache, to be
  // read soon.
  void Prefetch(int from, int to) const;

 private:
  std::vector<uint64_t> ticks_;
};

struct WavePoint {
  int x = 0;
  int y = 0;
};
struct WaveLine {
  WavePoint from;
  WavePoint to;
};
struct WaveLabel {
  int x = 0;
  int y = 0;  // top of the text
  std::string text;
};

struct WaveParams {
  int firstIndex = 0;  // the first edge shown (even)
  int timeScale = 50;  // us per 5 pixels
  LogicTiming timing;
};

// A rectangle of pixels, its right and bottom ones included: one pixel high or wide it is a line.
struct WaveRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
};

// The pixels a set of axis-aligned polylines covers (each line with both its end points), column
// by column: a column that several edges share is one vertical extent (from the lowest to the
// highest y it covers); neighbouring columns with the same extent make one rectangle, and
// neighbouring columns covering one pixel at the same y one horizontal line. No two rectangles
// share a pixel column of a lane as vertical extents. The points of a polyline go left to right
// (x never decreases); a polyline of a single point draws nothing. With a pixel ratio other than 1
// the pixels are those of a screen with that many pixels to a unit, where a one-pixel line (a
// cosmetic pen) has its ends at the coordinates times the ratio, rounded down.
std::vector<WaveRect> ReduceToPixelColumns(const std::vector<std::vector<WavePoint>>& polylines,
                                           double pixelRatio = 1.0);
// The same into `rects` (its storage reused).
void ReduceToPixelColumns(const std::vector<std::vector<WavePoint>>& polylines, double pixelRatio,
                          std::vector<WaveRect>& rects);

struct WavePicture {
  WaveGeometry geometry;
  bool hasWave = false;  // two stamps or more
  int leadInY = 22;      // yellow lead-in (5, y)-(55, y): 22 at the capture's start, else 10
  std::vector<std::vector<WavePoint>> polylines;  // cyan: the wave's path, lane by lane
  std::vector<WaveLine> dashes;                   // cyan: a shortened interval
  std::vector<WaveLabel> labels;                  // white
  bool endOfCapture = false;  // the capture ends on screen
  WaveLine endTick;           // cyan half edge
  WaveLine endLine;           // yellow, 50 pixels
  int visibleEdges = 1;       // edges that fit the lanes from firstIndex on
};

// The label texts: "55", "55 #", "12.3ms", "BRK".
std::string ByteLabel(uint64_t value, bool error);
std::string GapLabel(uint64_t durationUs);

// Lays out the capture. `timeline` and `decoder` must be up to date with the `count` stamps.
WavePicture BuildWavePicture(int count, const StampTimeline& timeline,
                             const CaptureDecoder& decoder, const WaveParams& params,
                             const WaveGeometry& geometry);
// The same into `pic`, whose vectors' storage is reused (the picture of every scroll).
void BuildWavePicture(int count, const StampTimeline& timeline, const CaptureDecoder& decoder,
                      const WaveParams& params, const WaveGeometry& geometry, WavePicture& pic);

}  // namespace vq
