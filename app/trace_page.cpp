#include "app/trace_page.h"

#include <algorithm>

namespace vq {

int32_t RowsPerPageForHeight(int height) {
  // The list is the client area less 90 pixels of buttons; 14-pixel rows, 3 kept for the header
  // and the margins. The row colour tables hold 256 rows, so a page never has more.
  const int32_t rows = (height - 90) / 14 - 3;
  return std::clamp<int32_t>(rows, 0, kMaxRowsPerPage);
}

TracePage BuildTracePage() {
  // The count is read once (acquire, first), so a worker appending meanwhile cannot make the page
  // show a slot it has not finished.
  const TraceRingState state = LoadTraceState();
  const int32_t count = std::clamp<int32_t>(state.count, 0, kTraceCapacity);
  const int32_t rows = std::clamp<int32_t>(state.rowsPerPage, 0, kMaxRowsPerPage);
  const int32_t shown = std::min(rows, count);

  int32_t top = state.topRow;
  if (count - top < rows) top = count - rows;  // never past the last full page
  if (top < 0) top = 0;
  g_TraceTopRow.store(top, std::memory_order_relaxed);

  TracePage page;
  page.topRow = top;
  page.indices.reserve(static_cast<size_t>(shown));
  for (int32_t row = 0; row < shown; ++row) {
    page.indices.push_back(TraceRowToIndex(state.startIndex, top + row));
  }
  return page;
}

int32_t ScrollPosition(ScrollRequest request, int32_t position, int32_t page, int32_t maximum,
                       int32_t thumbPos) {
  int32_t delta = 0;
  switch (request) {
    case ScrollRequest::kLineUp: delta = -1; break;
    case ScrollRequest::kLineDown: delta = 1; break;
    case ScrollRequest::kPageUp: delta = -page; break;
    case ScrollRequest::kPageDown: delta = page; break;
    case ScrollRequest::kThumbPosition:
    case ScrollRequest::kThumbTrack: delta = thumbPos - position; break;
    case ScrollRequest::kOther: delta = 0; break;
  }
  if (position + page + delta < maximum) {
    position += delta;
  } else {
    position = maximum - page;
  }
  return std::max(position, 0);
}

int32_t WheelPosition(int wheelDelta, int32_t position, int32_t page, int32_t maximum) {
  // A turn towards the user (negative delta) shows newer records.
  position += wheelDelta < 0 ? 5 : -5;
  if (page + position >= maximum) position = maximum - page;
  return std::max(position, 0);
}

}  // namespace vq
