// Host time of the LIN console's two board-side costs against the emulated board at zero latency:
// the whole register download of its Start (image, 64-byte ID table, four LACKB blocks), and one
// slave response (the row looked up under its lock, the 14-byte answer written), which the worker
// pays inside a pass before it reads on.
#include <benchmark/benchmark.h>

#include "bench/emulated_link.h"
#include "consoles/serial/kline_download.h"
#include "consoles/serial/lin_registers.h"
#include "consoles/serial/lin_worker.h"

namespace {

using vq::bench::EmulatedLink;

void BM_LinDownload(benchmark::State& state) {
  EmulatedLink board;
  if (!board.ok()) {
    state.SkipWithError("cannot open the emulated board");
    return;
  }
  const vq::DownloadPlan plan = vq::LinDownloadPlan(vq::LinDefaultImage());
  for (auto _ : state) {
    int ok = vq::RunDownload(plan);
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(plan.size()));
}
BENCHMARK(BM_LinDownload);

// The last of the eight rows answers: the longest lookup.
void BM_LinSlaveResponse(benchmark::State& state) {
  EmulatedLink board;
  if (!board.ok()) {
    state.SkipWithError("cannot open the emulated board");
    return;
  }
  const vq::LinSlaveRows rows;
  const uint8_t lastRowId = rows.Row(vq::kLinSlaveRowCount - 1).id;
  for (auto _ : state) {
    auto index = vq::SendSlaveResponse(lastRowId, rows);
    benchmark::DoNotOptimize(index);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LinSlaveResponse);

}  // namespace
