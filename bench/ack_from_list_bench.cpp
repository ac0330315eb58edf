// "Load Data From ItemList" over the whole monitor: OK with an SN range of 100 000 records on a
// full ring whose numbers stand above the capacity (a long run: record n at index (n - 1) mod
// 100000, the oldest row at the start index), set up directly. Every SN of the range is looked up
// and its record taken: a received CAN First Frame, then Consecutive Frames.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "device/frame_layouts.h"
#include "device/trace_ring.h"
#include "simulator/ack_from_list.h"

namespace vq {
namespace {

// A full ring holding the records numbered first .. first + 99999: the ring state of a long run
// stored as it stands before record `first`, then 100 000 appends.
void FillFullRing(int32_t first) {
  TraceRingState state;
  state.count = kTraceCapacity;
  state.startIndex = state.writeIndex = (first - 1) % kTraceCapacity;
  state.sequence = first;
  StoreTraceState(state);
  const uint8_t firstFrame[8] = {0x1F, 0xFF, 0x49, 0x02, 0x01, 0x31, 0x47, 0x31};
  const uint8_t consecutive[8] = {0x21, 'J', 'C', '5', '4', '4', '4', 'R'};
  for (int32_t i = 0; i < kTraceCapacity; ++i) {
    MessageRecord& r = BeginTraceAppend();
    r.direction = 1;
    r.busType = kBusCan;
    r.info = 0;
    CanFrameImage::Standard(0x7E8, 8, i == 0 ? firstFrame : consecutive).Encode(r.data);
    CommitTraceAppend();
  }
}

void BM_LoadFromItemListFullRing(benchmark::State& state) {
  constexpr int32_t kFirst = 3 * kTraceCapacity + 12345;
  FillFullRing(kFirst);
  AckFromList list;
  list.OnInitDialog();
  list.OnTextChanged(ack_from_list_ids::kFrom, std::to_string(kFirst));
  list.OnTextChanged(ack_from_list_ids::kTo, std::to_string(kFirst + kTraceCapacity - 1));
  for (auto _ : state) {
    UiUpdate update;
    if (!list.OnOK(&update)) state.SkipWithError("the range was refused");
    benchmark::DoNotOptimize(list.Collected().dataLength);
  }
  state.SetItemsProcessed(state.iterations() * kTraceCapacity);
  ResetTrace();
}
BENCHMARK(BM_LoadFromItemListFullRing)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vq
