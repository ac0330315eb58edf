#include "device/trace_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "device/frame_layouts.h"

namespace vq {
namespace {

void AppendRecords(int n) {
  for (int i = 0; i < n; ++i) {
    MessageRecord& record = BeginTraceAppend();
    record.time = static_cast<uint32_t>(record.number);
    record.direction = 1;
    CommitTraceAppend();
  }
}

struct RingCase {
  int appends;
  int32_t count;
  int32_t writeIndex;
  int32_t startIndex;
  int32_t sequence;
  int32_t firstRowNumber;  // number of the record shown as row 0
  int32_t lastRowNumber;   // number of the newest record (last row)
  int32_t lastRowIndex;    // ring index of the newest record
};

class TraceRingAppend : public ::testing::TestWithParam<RingCase> {
 protected:
  void SetUp() override { ResetTrace(); }
};

TEST_P(TraceRingAppend, IndicesCountAndRowsFollowTheAppendRule) {
  const RingCase& c = GetParam();
  AppendRecords(c.appends);

  EXPECT_EQ(g_TraceCount.load(), c.count);
  EXPECT_EQ(g_TraceWriteIndex.load(), c.writeIndex);
  EXPECT_EQ(g_TraceStartIndex.load(), c.startIndex);
  EXPECT_EQ(g_TraceSequence.load(), c.sequence);

  const MessageRecord& first = g_TraceRecords[TraceRowToIndex(0)];
  EXPECT_EQ(first.number, c.firstRowNumber);
  EXPECT_EQ(TraceRowToIndex(c.count - 1), c.lastRowIndex);
  const MessageRecord& last = g_TraceRecords[TraceRowToIndex(c.count - 1)];
  EXPECT_EQ(last.number, c.lastRowNumber);
  EXPECT_EQ(last.time, static_cast<uint32_t>(c.lastRowNumber));
  // The detail view finds record n at index (n - 1) mod 100000.
  EXPECT_EQ(g_TraceRecords[(c.lastRowNumber - 1) % kTraceCapacity].number, c.lastRowNumber);
}

INSTANTIATE_TEST_SUITE_P(
    Ring, TraceRingAppend,
    ::testing::Values(
        // first append after a reset: number 1 at index 0
        RingCase{1, 1, 1, 0, 2, 1, 1, 0},
        // exactly full: row 0 is still record 1
        RingCase{100000, 100000, 0, 0, 100001, 1, 100000, 99999},
        // one past full: record 1 is gone, the newest sits at index 0
        RingCase{100001, 100000, 1, 1, 100002, 2, 100001, 0},
        // numbers keep counting well past the capacity
        RingCase{250000, 100000, 50000, 50000, 250001, 150001, 250000, 49999}),
    [](const ::testing::TestParamInfo<RingCase>& info) {
      return "After" + std::to_string(info.param.appends) + "Appends";
    });

TEST(TraceRing, ResetKeepsRowsPerPageAndRestartsNumbering) {
  ResetTrace();
  g_TraceRowsPerPage.store(37);
  AppendRecords(5);
  g_TraceTopRow.store(3);
  ResetTrace();
  EXPECT_EQ(g_TraceCount.load(), 0);
  EXPECT_EQ(g_TraceTopRow.load(), 0);
  EXPECT_EQ(g_TraceWriteIndex.load(), 0);
  EXPECT_EQ(g_TraceStartIndex.load(), 0);
  EXPECT_EQ(g_TraceSequence.load(), 1);
  EXPECT_EQ(g_TraceRowsPerPage.load(), 37);
  AppendRecords(1);
  EXPECT_EQ(g_TraceRecords[0].number, 1);
}

TEST(TraceRing, StateSnapshotRoundTrips) {
  const TraceRingState state{12, 34, 56, 20, 7, 99};
  StoreTraceState(state);
  const TraceRingState back = LoadTraceState();
  EXPECT_EQ(back.startIndex, 12);
  EXPECT_EQ(back.writeIndex, 34);
  EXPECT_EQ(back.count, 56);
  EXPECT_EQ(back.rowsPerPage, 20);
  EXPECT_EQ(back.topRow, 7);
  EXPECT_EQ(back.sequence, 99);
  ResetTrace();
}

// A reader that goes by the count sees only complete records while a writer appends (the ring is
// not yet full, so the writer never touches a counted slot). Under ThreadSanitizer this also
// checks that the record is published before the count.
TEST(TraceRing, ReaderGoingByTheCountSeesOnlyCompleteRecords) {
  ResetTrace();
  constexpr int kAppends = 20000;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < kAppends; ++i) {
      MessageRecord& record = BeginTraceAppend();
      record.time = static_cast<uint32_t>(record.number) * 3u;
      record.data[0] = static_cast<uint8_t>(record.number);
      CommitTraceAppend();
    }
    done.store(true);
  });
  int32_t seen = 0;
  int bad = 0;
  while (!done.load() || seen < kAppends) {
    const int32_t count = g_TraceCount.load(std::memory_order_acquire);
    for (int32_t row = seen; row < count; ++row) {
      const MessageRecord& record = g_TraceRecords[TraceRowToIndex(row)];
      if (record.number != row + 1 || record.time != static_cast<uint32_t>(row + 1) * 3u ||
          record.data[0] != static_cast<uint8_t>(row + 1)) {
        ++bad;
      }
    }
    seen = count;
  }
  writer.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(seen, kAppends);
}

// With a full ring the writer keeps overwriting the oldest slot while the user-interface thread
// shows the newest page: the page goes by the ring state it reads (the count, then the start
// index), and every record on it is complete, its newest at least the one before the number read
// first. Under ThreadSanitizer this also checks that a start index is published with its record.
TEST(TraceRing, ReaderOfTheNewestPageOfAFullRingSeesOnlyCompleteRecords) {
  ResetTrace();
  auto fill = [](MessageRecord& record) {
    record.time = static_cast<uint32_t>(record.number) * 3u;
    record.data[0] = static_cast<uint8_t>(record.number);
  };
  for (int32_t i = 0; i < kTraceCapacity; ++i) {
    fill(BeginTraceAppend());
    CommitTraceAppend();
  }
  constexpr int32_t kRows = 47;
  // Less than a lap: the writer never comes back to a slot the reader has read (that overwrite of
  // the oldest rows is accepted, and nothing orders it).
  constexpr int kAppends = kTraceCapacity - 2 * kRows;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < kAppends; ++i) {
      fill(BeginTraceAppend());
      CommitTraceAppend();
    }
    done.store(true);
  });
  int bad = 0;
  int pages = 0;
  while (!done.load()) {
    const int32_t sequence = g_TraceSequence.load(std::memory_order_acquire);
    const TraceRingState state = LoadTraceState();
    int32_t previous = 0;
    for (int32_t row = state.count - kRows; row < state.count; ++row) {
      const MessageRecord& record = g_TraceRecords[TraceRowToIndex(state.startIndex, row)];
      if (record.time != static_cast<uint32_t>(record.number) * 3u ||
          record.data[0] != static_cast<uint8_t>(record.number) ||
          (row > state.count - kRows && record.number != previous + 1)) {
        ++bad;
      }
      previous = record.number;
    }
    if (previous < sequence - 1) ++bad;
    ++pages;
  }
  writer.join();
  EXPECT_EQ(bad, 0) << pages << " pages";
  ResetTrace();
}

// A full ring whose numbers stand near the top of int32 (a long run, or a file saved near it).
struct WrapCase {
  const char* name;
  int32_t sequence;         // the next number before the appends
  int32_t numbers[5];       // the numbers the five appends get
  int32_t sequenceAfter;
};

class TraceRingNumberWrap : public ::testing::TestWithParam<WrapCase> {
 protected:
  void TearDown() override { ResetTrace(); }
};

TEST_P(TraceRingNumberWrap, NumbersStartAgainAboveTheCapacityAndKeepTheirIndex) {
  const WrapCase& c = GetParam();
  TraceRingState full;
  full.count = kTraceCapacity;
  full.startIndex = full.writeIndex = (c.sequence - 1) % kTraceCapacity;
  full.sequence = c.sequence;
  StoreTraceState(full);

  for (int i = 0; i < 5; ++i) {
    const int32_t writeIndex = g_TraceWriteIndex.load();
    AppendRecords(1);
    const MessageRecord& record = g_TraceRecords[writeIndex];
    EXPECT_EQ(record.number, c.numbers[i]) << i;
    // Number n at index (n - 1) mod 100000: the detail view and the row mapping find it there.
    EXPECT_EQ((record.number - 1) % kTraceCapacity, writeIndex) << i;
    // The start index keeps following: the newest record is the last row.
    EXPECT_EQ(g_TraceStartIndex.load(), g_TraceWriteIndex.load()) << i;
    EXPECT_EQ(g_TraceRecords[TraceRowToIndex(kTraceCapacity - 1)].number, c.numbers[i]) << i;
  }
  EXPECT_EQ(g_TraceSequence.load(), c.sequenceAfter);
  EXPECT_EQ(g_TraceCount.load(), kTraceCapacity);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, TraceRingNumberWrap,
    ::testing::Values(
        WrapCase{"AtTheLastNumber", kTraceLastNumber - 2,
                 {kTraceLastNumber - 2, kTraceLastNumber - 1, kTraceLastNumber, 100001, 100002},
                 100003},
        // A file saved before numbers wrapped may stand higher: its next number steps back by
        // the same cycle at once.
        WrapCase{"NearTheTopOfInt32", INT32_MAX - 2,
                 {INT32_MAX - 2, INT32_MAX - 1 - kTraceNumberCycle, INT32_MAX - kTraceNumberCycle,
                  INT32_MAX - kTraceNumberCycle + 1, INT32_MAX - kTraceNumberCycle + 2},
                 INT32_MAX - kTraceNumberCycle + 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TraceRing, AppendsBetweenTwoNumbersCountAcrossTheWrap) {
  struct Case {
    int32_t from, to;
    int64_t appends;
  } cases[] = {
      {1, 1, 0},
      {5, 7, 2},
      {kTraceLastNumber, kTraceCapacity + 1, 1},
      {kTraceLastNumber - 1, kTraceCapacity + 2, 3},
      {INT32_MAX, NextTraceNumber(INT32_MAX), 1},
      {500, 1, -1},            // emptied: numbering started again
      {kTraceLastNumber, 3, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TraceAppendsBetween(c.from, c.to), c.appends) << c.from << " -> " << c.to;
  }
  EXPECT_EQ(NextTraceNumber(kTraceLastNumber), kTraceCapacity + 1);
  EXPECT_EQ(NextTraceNumber(kTraceCapacity), kTraceCapacity + 1);
}

// A received UART-engine frame with 5-baud initialisation: the reply the board reports, its error
// code in data byte 0 (the measured BRG and the two key bytes follow).
MessageRecord SlowInitReply(uint8_t error) {
  const uint8_t bytes[] = {error, 0x00, 0xEF, 0x00, 0x00, 0x08, 0x08};
  MessageRecord r{};
  r.busType = kBusUart;
  r.direction = 1;
  r.info = KLineFrameHeader::Make(sizeof bytes, kInitSlow).word;
  std::copy(std::begin(bytes), std::end(bytes), r.data);
  return r;
}

struct SlowInitCase {
  const char* name;
  MessageRecord record;
  bool success;
};
void PrintTo(const SlowInitCase& c, std::ostream* out) { *out << c.name; }

// One reply without error, then that reply changed in one field at a time.
std::vector<SlowInitCase> SlowInitCases() {
  std::vector<SlowInitCase> cases{{"ReceivedWithoutError", SlowInitReply(0x00), true},
                                  {"ErrorCode", SlowInitReply(0x1A), false}};
  MessageRecord sent = SlowInitReply(0x00);
  sent.direction = 0;
  cases.push_back({"Sent", sent, false});
  for (const auto& [name, kind] : {std::pair{"FastInit", kInitFast}, std::pair{"NoInit", kInitNone},
                                   std::pair{"EcuInitSeen", kInitEcuSeen}}) {
    MessageRecord r = SlowInitReply(0x00);
    r.info = KLineFrameHeader::Make(7, kind).word;
    cases.push_back({name, r, false});
  }
  for (const auto& [name, bus] : {std::pair{"CanBus", kBusCan}, std::pair{"J1850Bus", kBusJ1850},
                                  std::pair{"ErrorReport", kBusError}}) {
    MessageRecord r = SlowInitReply(0x00);
    r.busType = bus;
    cases.push_back({name, r, false});
  }
  return cases;
}

class SlowInitSuccess : public ::testing::TestWithParam<SlowInitCase> {};

TEST_P(SlowInitSuccess, IsOnlyAReceivedUartSlowInitReplyWithoutErrorCode) {
  EXPECT_EQ(IsSlowInitSuccess(GetParam().record), GetParam().success);
}

INSTANTIATE_TEST_SUITE_P(Records, SlowInitSuccess, ::testing::ValuesIn(SlowInitCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vq
