// Paging the monitor over the trace ring: which rows the page shows, the top-row clamp, the rows
// a list height gives, and the scroll bar's, the wheel's and the timer's moves.
#pragma once

#include <cstdint>
#include <vector>

#include "device/trace_ring.h"

namespace vq {

// Rows per page for a client area `height` pixels high: (height - 90) / 14 - 3, kept within 0..256.
int32_t RowsPerPageForHeight(int height);

// The page a refresh shows: clamps g_TraceTopRow (count - rows, at least 0) and lists the ring
// indices of its rows, oldest first. Reads the count once.
struct TracePage {
  int32_t topRow = 0;
  std::vector<int32_t> indices;
};
TracePage BuildTracePage();

// Scroll requests of the scroll bar.
enum class ScrollRequest { kLineUp, kLineDown, kPageUp, kPageDown, kThumbPosition, kThumbTrack, kOther };
// New scroll position for a request (thumbPos used by the two thumb requests).
int32_t ScrollPosition(ScrollRequest request, int32_t position, int32_t page, int32_t maximum,
                       int32_t thumbPos);
// New position for a wheel turn: 5 rows towards newer records for a negative delta.
int32_t WheelPosition(int wheelDelta, int32_t position, int32_t page, int32_t maximum);

}  // namespace vq
