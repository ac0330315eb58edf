// Paging the monitor: rows per page, the page a refresh shows, scroll bar, wheel and timer moves.
#include "app/trace_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/trace_text.h"
#include "device/frame_layouts.h"

namespace vq {
namespace {

// Keeps the ring integers of the process as they were around each test.
class PageTest : public ::testing::Test {
 protected:
  // SetUp saves the process-wide ring state before ResetTrace, so each test starts from an empty
  // ring. TearDown writes the saved state back, so no test leaves ring integers behind for later
  // tests in the same process.
  void SetUp() override {
    saved_ = LoadTraceState();
    ResetTrace();
  }
  void TearDown() override { StoreTraceState(saved_); }

  // SetRing writes the ring integers directly, without appending records. writeIndex is derived as
  // one past the last record, wrapped at kTraceCapacity the same way as the ring's indices.
  static void SetRing(int32_t count, int32_t rowsPerPage, int32_t topRow, int32_t startIndex = 0) {
    TraceRingState s;
    s.count = count;
    s.rowsPerPage = rowsPerPage;
    s.topRow = topRow;
    s.startIndex = startIndex;
    s.writeIndex = (startIndex + count) % kTraceCapacity;
    s.sequence = count + 1;
    StoreTraceState(s);
  }

  // Range gives the ring indices of n consecutive rows from first, wrapping at kTraceCapacity. The
  // expected pages can then be written for a ring whose start index sits near the end.
  static std::vector<int32_t> Range(int32_t first, int32_t n) {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < n; ++i) v.push_back((first + i) % kTraceCapacity);
    return v;
  }

  TraceRingState saved_;
};

TEST(RowsPerPage, FromTheClientHeight) {
  struct Case {
    int height;
    int32_t rows;
  } cases[] = {
      {800, 47},   // (800 - 90) / 14 - 3
      {146, 1},    {145, 0}, {90, 0}, {0, 0}, {-100, 0},
      {3716, 256}, {3730, 256}, {10000, 256},  // the colour tables hold 256 rows
  };
  // The cases follow (height - 90) / 14 - 3 with integer division, clamped to 0..256. For example,
  // 146 gives 56 / 14 - 3 = 1, 145 gives 55 / 14 - 3 = 0, and 3730 gives 3640 / 14 - 3 = 257,
  // which is cut to 256.
  for (const Case& c : cases) EXPECT_EQ(RowsPerPageForHeight(c.height), c.rows) << c.height;
}

TEST_F(PageTest, FewerRecordsThanRowsShowsThemAllFromTheTop) {
  // The 3 records fit in one 40-row page, so the stored top row of 2 is reset to 0. The refresh
  // also writes that 0 back to g_TraceTopRow.
  SetRing(3, 40, 2);
  const TracePage page = BuildTracePage();
  EXPECT_EQ(page.topRow, 0);
  EXPECT_EQ(g_TraceTopRow.load(), 0);
  EXPECT_EQ(page.indices, Range(0, 3));
}

TEST_F(PageTest, TopRowPastTheLastFullPageIsPulledBack) {
  // The last full page starts at count - rowsPerPage = 1000 - 40 = 960, so a top row of 990 is
  // pulled back to 960. A negative top row is raised to 0.
  SetRing(1000, 40, 990);
  const TracePage page = BuildTracePage();
  EXPECT_EQ(page.topRow, 960);
  EXPECT_EQ(g_TraceTopRow.load(), 960);
  EXPECT_EQ(page.indices, Range(960, 40));

  SetRing(1000, 40, 500);
  EXPECT_EQ(BuildTracePage().indices, Range(500, 40)) << "a top row inside the ring stays";
  SetRing(1000, 40, -7);
  EXPECT_EQ(BuildTracePage().topRow, 0);
}

TEST_F(PageTest, EmptyRingOrNoRowsGivesAnEmptyPage) {
  SetRing(0, 40, 5);
  TracePage page = BuildTracePage();
  EXPECT_TRUE(page.indices.empty());
  EXPECT_EQ(page.topRow, 0);

  // With 0 rows per page, the pull-back gives 100 - 0 = 100 for the top row of 150, and the page
  // holds no indices.
  SetRing(100, 0, 150);
  page = BuildTracePage();
  EXPECT_TRUE(page.indices.empty());
  EXPECT_EQ(page.topRow, 100);

  SetRing(100, 9999, 0);  // a page never exceeds the 256 rows of the colour tables
  EXPECT_EQ(BuildTracePage().indices, Range(0, 100));
  SetRing(1000, 9999, 0);
  EXPECT_EQ(BuildTracePage().indices.size(), 256u);
}

TEST_F(PageTest, WrappedRingPagesFromTheStartIndex) {
  // Row r maps to ring index (startIndex + r) wrapped at kTraceCapacity. From start 99998, the
  // third row wraps round to index 0.
  SetRing(kTraceCapacity, 3, 0, 99998);
  EXPECT_EQ(BuildTracePage().indices, (std::vector<int32_t>{99998, 99999, 0}));
  // A top row of kTraceCapacity is pulled back to kTraceCapacity - 3. Its rows land at 500 - 3
  // through 500 - 1, because start + capacity - 3 wraps to start - 3.
  SetRing(kTraceCapacity, 3, kTraceCapacity, 500);
  const TracePage last = BuildTracePage();
  EXPECT_EQ(last.topRow, kTraceCapacity - 3);
  EXPECT_EQ(last.indices, (std::vector<int32_t>{497, 498, 499}));
}

TEST_F(PageTest, TimerJumpsToTheNewestPage) {
  // The timer sets the top row to the count; the refresh pulls it back to the last full page.
  for (int i = 0; i < 57; ++i) {
    // Each BeginTraceAppend/CommitTraceAppend pair adds one record, numbered by the ring. The
    // times run from 1000 upward in steps of 1.
    MessageRecord& r = BeginTraceAppend();
    r.time = static_cast<uint32_t>(1000 + i);
    CommitTraceAppend();
  }
  g_TraceRowsPerPage = 47;
  g_TraceTopRow = g_TraceCount.load();
  const TracePage page = BuildTracePage();
  // With 57 records and 47 rows, top row 57 is pulled back to 57 - 47 = 10. The page therefore
  // shows record numbers 11 to 57.
  EXPECT_EQ(page.topRow, 10);
  ASSERT_EQ(page.indices.size(), 47u);
  EXPECT_EQ(g_TraceRecords[page.indices.back()].number, 57);
  EXPECT_EQ(g_TraceRecords[page.indices.front()].number, 11);

  // The rows of that page, as the list renders them.
  uint32_t previous = g_TraceRecords[page.indices.front()].time;
  for (int32_t index : page.indices) {
    const TraceRowTexts row = FormatTraceRow(g_TraceRecords[index], previous);
    // previous starts at the first row's own time, so only that row shows " +0". Each later row is
    // 1 after the row above it.
    EXPECT_EQ(row.relativeTime, index == page.indices.front() ? " +0" : " +1");
    previous = g_TraceRecords[index].time;
  }
}

TEST(ScrollBar, MovesByRequestAndStopsAtTheLastFullPage) {
  struct Case {
    ScrollRequest request;
    int32_t position, page, maximum, thumb, expected;
  } cases[] = {
      {ScrollRequest::kLineDown, 10, 40, 1000, 0, 11},
      {ScrollRequest::kLineUp, 10, 40, 1000, 0, 9},
      {ScrollRequest::kLineUp, 0, 40, 1000, 0, 0},
      {ScrollRequest::kPageDown, 10, 40, 1000, 0, 50},
      {ScrollRequest::kPageUp, 10, 40, 1000, 0, 0},
      {ScrollRequest::kPageDown, 950, 40, 1000, 0, 960},
      {ScrollRequest::kLineDown, 960, 40, 1000, 0, 960},
      {ScrollRequest::kThumbTrack, 10, 40, 1000, 700, 700},
      {ScrollRequest::kThumbPosition, 10, 40, 1000, 990, 960},
      {ScrollRequest::kOther, 10, 40, 1000, 0, 10},
      {ScrollRequest::kPageDown, 0, 40, 3, 0, 0},  // fewer records than rows
  };
  for (const Case& c : cases) {
    // Line requests move by 1 and page requests move by the page size. Thumb requests take the
    // thumb value. Each result is clamped to 0..maximum - page, so 950 + 40 and a thumb at 990
    // both stop at 960. kOther keeps the position. When there are fewer records than rows, the
    // upper bound is 0.
    EXPECT_EQ(ScrollPosition(c.request, c.position, c.page, c.maximum, c.thumb), c.expected)
        << static_cast<int>(c.request) << " from " << c.position;
  }
}

TEST(Wheel, MovesFiveRowsAndStopsAtTheLastFullPage) {
  struct Case {
    int delta;
    int32_t position, page, maximum, expected;
  } cases[] = {
      {-120, 0, 40, 1000, 5},     // towards the user: newer records
      {120, 10, 40, 1000, 5},     // away: older records
      {120, 3, 40, 1000, 0},
      {-120, 955, 40, 1000, 960},  // stops at the last full page
      {-120, 960, 40, 1000, 960},
      {-120, 0, 40, 3, 0},         // fewer records than rows
      {0, 10, 40, 1000, 5},
  };
  for (const Case& c : cases) {
    // Each move is 5 rows. A negative delta moves towards newer records and a positive one towards
    // older ones. A delta of 0 is taken as a move towards older records, so 10 goes to 5. The
    // result is clamped like the scroll bar's.
    EXPECT_EQ(WheelPosition(c.delta, c.position, c.page, c.maximum), c.expected)
        << c.delta << " from " << c.position;
  }
}

}  // namespace
}  // namespace vq
