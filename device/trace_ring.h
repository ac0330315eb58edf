// The trace: every frame sent and received on any bus becomes one MessageRecord in one ring of
// the newest 100000 records. One thread appends at a time (the running worker, or the
// user-interface thread while no worker runs); the user-interface thread reads while a worker
// appends. An append fills the slot first, then publishes the start index and the count (release)
// and last the next record number (release); a reader loads the count and then the start index
// (acquire), so it never sees a half-written new row, also with a full ring, where only the start
// index moves, and one that loads the number first (acquire) sees everything up to it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vq {

// One trace record: this layout is also the record of .rec files, byte for byte.
#pragma pack(push, 1)
struct MessageRecord {
  int32_t number;        // the sequence number when appended (1 after a reset)
  uint32_t time;         // milliseconds (timeGetTime)
  uint8_t direction;     // 0 sent ("OUT"), otherwise received ("IN")
  uint8_t busType;       // 0 CAN, 1 UART engine, 2 J1850, 3 error report
  uint16_t info;         // bus type 1: the KLineFrameHeader
  uint8_t data[260];     // frame bytes, or a 16-byte event record
  uint8_t fastInitLow;   // sent K-line frames with fast initialisation (ms)
  uint8_t fastInitHigh;
  uint8_t slowInitAddress;  // sent K-line frames with 5-baud initialisation
  uint8_t spare;
};
#pragma pack(pop)

static_assert(sizeof(MessageRecord) == 276, "MessageRecord is a file record of 276 bytes");
static_assert(offsetof(MessageRecord, number) == 0, "record layout");
static_assert(offsetof(MessageRecord, time) == 4, "record layout");
static_assert(offsetof(MessageRecord, direction) == 8, "record layout");
static_assert(offsetof(MessageRecord, busType) == 9, "record layout");
static_assert(offsetof(MessageRecord, info) == 10, "record layout");
static_assert(offsetof(MessageRecord, data) == 12, "record layout");
static_assert(offsetof(MessageRecord, fastInitLow) == 272, "record layout");
static_assert(offsetof(MessageRecord, fastInitHigh) == 273, "record layout");
static_assert(offsetof(MessageRecord, slowInitAddress) == 274, "record layout");
static_assert(offsetof(MessageRecord, spare) == 275, "record layout");

// True when the record is a received slow-initialisation reply of the UART engine without an
// error code (data byte 0 is 0): the monitor shows it as "INIT=OK; ...", the KW1281 worker takes
// the link up on it.
bool IsSlowInitSuccess(const MessageRecord& record);

constexpr int32_t kTraceCapacity = 100000;
constexpr int32_t kMaxRowsPerPage = 256;

// Record numbers. A .rec file holds them as int32, so they cannot count for ever: after
// kTraceLastNumber the next record is numbered kTraceCapacity + 1 again. The step back is a
// multiple of the capacity, so record n still sits at ring index (n - 1) mod 100000, and the
// numbers go on above the capacity, so the start index keeps following the write index.
constexpr int32_t kTraceLastNumber = 2147400000;
constexpr int32_t kTraceNumberCycle = kTraceLastNumber - kTraceCapacity;
static_assert(kTraceNumberCycle % kTraceCapacity == 0, "numbers keep their ring index");

extern MessageRecord g_TraceRecords[kTraceCapacity];

// The six ring integers, in the order a .rec file stores them.
extern std::atomic<int32_t> g_TraceStartIndex;  // ring index of row 0
extern std::atomic<int32_t> g_TraceWriteIndex;  // ring index of the next record
extern std::atomic<int32_t> g_TraceCount;       // records held, at most 100000
extern std::atomic<int32_t> g_TraceRowsPerPage;  // rows of the monitor page
extern std::atomic<int32_t> g_TraceTopRow;       // first shown row
extern std::atomic<int32_t> g_TraceSequence;     // number of the next record

// The six integers as plain values (file codec, snapshots).
struct TraceRingState {
  int32_t startIndex = 0;
  int32_t writeIndex = 0;
  int32_t count = 0;
  int32_t rowsPerPage = 0;
  int32_t topRow = 0;
  int32_t sequence = 1;
};
TraceRingState LoadTraceState();
void StoreTraceState(const TraceRingState& state);

// Count 0, top row 0, both indices 0, sequence 1; the rows per page keeps its value.
void ResetTrace();

// The number that follows `sequence`: kTraceCapacity + 1 after kTraceLastNumber. A sequence above
// kTraceLastNumber (from a file saved before numbers wrapped) steps back by the same cycle.
int32_t NextTraceNumber(int32_t sequence);
// How many records were appended between the moments the sequence stood at `from` and at `to`,
// across the wrap; -1 when `to` cannot follow `from` without a reset of the trace in between.
int64_t TraceAppendsBetween(int32_t from, int32_t to);

// Appending: take the slot, fill the fields the writer states (number and the rest are kept as
// the slot held them until then), then commit. The slot's number is set by BeginTraceAppend.
MessageRecord& BeginTraceAppend();
void CommitTraceAppend();

// Ring index of row r (0 = oldest): (start + r) mod 100000.
int32_t TraceRowToIndex(int32_t row);
inline int32_t TraceRowToIndex(int32_t startIndex, int32_t row) {
  int32_t index = startIndex + row;
  index %= kTraceCapacity;
  if (index < 0) index += kTraceCapacity;
  return index;
}

}  // namespace vq
