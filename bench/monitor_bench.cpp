// The monitor's costs without Qt: the page's texts (the clamp plus the texts and colours of every
// row of a 47-row page) against the ring's size, and the .rec save/open and .txt export of a full
// ring. The list's real refresh, with its cells and repaint, is in bench/qt/monitor_qt_bench.cpp.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/record_file.h"
#include "app/trace_page.h"
#include "app/trace_text.h"
#include "device/frame_layouts.h"
#include "device/trace_ring.h"
#include "bench/mixed_trace.h"

namespace vq {
namespace {

using bench::FillRing;

// A temporary folder removed at exit.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char pattern[] = "/tmp/vq_monitor_bench_XXXXXX";
    if (::mkdtemp(pattern)) path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

TempDir& Dir() {
  static TempDir dir;
  return dir;
}

// The texts of a timer tick's page: jump to the newest page, then format all of its rows (no list
// control: BM_MonitorQtRefresh and BM_MonitorQtRefreshAndRepaint measure the real refresh).
void BM_MonitorPageTexts(benchmark::State& state) {
  FillRing(static_cast<int32_t>(state.range(0)));
  g_TraceRowsPerPage = RowsPerPageForHeight(800);  // 47
  size_t characters = 0;
  size_t rows = 0;
  for (auto _ : state) {
    g_TraceTopRow = g_TraceCount.load();
    const TracePage page = BuildTracePage();
    uint32_t previous = page.indices.empty() ? 0 : g_TraceRecords[page.indices.front()].time;
    for (int32_t index : page.indices) {
      const MessageRecord& record = g_TraceRecords[index];
      const TraceRowTexts row = FormatTraceRow(record, previous);
      const TraceRowColors colors = TraceRowColorsFor(record);
      benchmark::DoNotOptimize(colors);
      characters += row.data.size();
      ++rows;
      previous = record.time;
    }
  }
  benchmark::DoNotOptimize(characters);
  state.counters["rows"] = static_cast<double>(std::min(g_TraceRowsPerPage.load(), g_TraceCount.load()));
  // Rows formatted per second: the same for any ring that fills the page.
  state.SetItemsProcessed(static_cast<int64_t>(rows));
}
// A 10-record ring (10 rows), one exact page, and fuller rings up to the whole ring (47 rows each).
BENCHMARK(BM_MonitorPageTexts)->Arg(10)->Arg(47)->Arg(1000)->Arg(kTraceCapacity)->Unit(benchmark::kMicrosecond);

void BM_MonitorSaveRec(benchmark::State& state) {
  FillRing(kTraceCapacity);
  const std::string path = (Dir().path / "full.rec").string();
  for (auto _ : state) {
    if (SaveRecordFile(path) != RecordFileResult::kOk) state.SkipWithError("save failed");
  }
  state.SetBytesProcessed(state.iterations() * (28 + int64_t{kTraceCapacity} * 276));
}
BENCHMARK(BM_MonitorSaveRec)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MonitorLoadRec(benchmark::State& state) {
  FillRing(kTraceCapacity);
  const std::string path = (Dir().path / "load.rec").string();
  if (SaveRecordFile(path) != RecordFileResult::kOk) state.SkipWithError("save failed");
  for (auto _ : state) {
    if (LoadRecordFile(path) != RecordFileResult::kOk) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(state.iterations() * (28 + int64_t{kTraceCapacity} * 276));
}
BENCHMARK(BM_MonitorLoadRec)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MonitorSaveTxt(benchmark::State& state) {
  FillRing(kTraceCapacity);
  const std::string path = (Dir().path / "full.txt").string();
  for (auto _ : state) {
    if (SaveTextListing(path) != RecordFileResult::kOk) state.SkipWithError("save failed");
  }
  state.counters["lines"] = kTraceCapacity;
}
BENCHMARK(BM_MonitorSaveTxt)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace vq
