#include "device/trace_ring.h"

#include "device/frame_layouts.h"

namespace vq {

MessageRecord g_TraceRecords[kTraceCapacity];

std::atomic<int32_t> g_TraceStartIndex{0};
std::atomic<int32_t> g_TraceWriteIndex{0};
std::atomic<int32_t> g_TraceCount{0};
std::atomic<int32_t> g_TraceRowsPerPage{0};
std::atomic<int32_t> g_TraceTopRow{0};
std::atomic<int32_t> g_TraceSequence{1};

bool IsSlowInitSuccess(const MessageRecord& record) {
  return record.busType == kBusUart && KLineFrameHeader{record.info}.InitKind() == kInitSlow &&
         record.direction != 0 && record.data[0] == 0;
}

TraceRingState LoadTraceState() {
  TraceRingState s;
  s.count = g_TraceCount.load(std::memory_order_acquire);
  // Acquire too: with a full ring the count stays at 100000 while the start index moves on, and
  // a start index read newer than the count must come with the record it makes the newest row.
  s.startIndex = g_TraceStartIndex.load(std::memory_order_acquire);
  s.writeIndex = g_TraceWriteIndex.load(std::memory_order_relaxed);
  s.rowsPerPage = g_TraceRowsPerPage.load(std::memory_order_relaxed);
  s.topRow = g_TraceTopRow.load(std::memory_order_relaxed);
  s.sequence = g_TraceSequence.load(std::memory_order_relaxed);
  return s;
}

void StoreTraceState(const TraceRingState& s) {
  g_TraceStartIndex.store(s.startIndex, std::memory_order_relaxed);
  g_TraceWriteIndex.store(s.writeIndex, std::memory_order_relaxed);
  g_TraceRowsPerPage.store(s.rowsPerPage, std::memory_order_relaxed);
  g_TraceTopRow.store(s.topRow, std::memory_order_relaxed);
  g_TraceSequence.store(s.sequence, std::memory_order_relaxed);
  g_TraceCount.store(s.count, std::memory_order_release);
}

void ResetTrace() {
  g_TraceCount.store(0, std::memory_order_release);
  g_TraceTopRow.store(0, std::memory_order_relaxed);
  g_TraceWriteIndex.store(0, std::memory_order_relaxed);
  g_TraceStartIndex.store(0, std::memory_order_relaxed);
  g_TraceSequence.store(1, std::memory_order_relaxed);
}

MessageRecord& BeginTraceAppend() {
  MessageRecord& slot = g_TraceRecords[g_TraceWriteIndex.load(std::memory_order_relaxed)];
  slot.number = g_TraceSequence.load(std::memory_order_relaxed);
  return slot;
}

int32_t NextTraceNumber(int32_t sequence) {
  if (sequence >= kTraceLastNumber) return sequence - (kTraceNumberCycle - 1);
  return sequence + 1;
}

int64_t TraceAppendsBetween(int32_t from, int32_t to) {
  if (to >= from) return static_cast<int64_t>(to) - from;
  // Lower: either the numbers wrapped (they start again above the capacity) or the trace was
  // emptied and counts from 1 again.
  if (to <= kTraceCapacity) return -1;
  return static_cast<int64_t>(to) + kTraceNumberCycle - from;
}

void CommitTraceAppend() {
  const int32_t sequence = NextTraceNumber(g_TraceSequence.load(std::memory_order_relaxed));
  int32_t writeIndex = g_TraceWriteIndex.load(std::memory_order_relaxed) + 1;
  int32_t count = g_TraceCount.load(std::memory_order_relaxed) + 1;
  if (writeIndex >= kTraceCapacity) writeIndex = 0;
  g_TraceWriteIndex.store(writeIndex, std::memory_order_relaxed);
  if (sequence > kTraceCapacity) g_TraceStartIndex.store(writeIndex, std::memory_order_release);
  if (count > kTraceCapacity) count = kTraceCapacity;
  g_TraceCount.store(count, std::memory_order_release);
  // Last: a reader that sees the new number also sees the record and the indices that hold it.
  g_TraceSequence.store(sequence, std::memory_order_release);
}

int32_t TraceRowToIndex(int32_t row) {
  return TraceRowToIndex(g_TraceStartIndex.load(std::memory_order_acquire), row);
}

}  // namespace vq
