// The monitor list's real refresh: the Qt rows of the page a 1366x768 screen shows, rebuilt from
// the ring as the 250 ms timer does it (jump to the newest page, texts, colours, cells), with and
// without the repaint that follows. A ring of one page against the full ring of 100000 records:
// the cost must not depend on the ring.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>

#include <cstring>
#include <vector>

#include "app/qt/list_message.h"
#include "app/trace_page.h"
#include "device/frame_layouts.h"
#include "device/trace_ring.h"
#include "bench/mixed_trace.h"
#include "bench/qt/qt_bench_main.h"

namespace vq {
namespace {

// The main dialog's client area on a 1366x768 screen once the task bar, the frame's title, menu,
// toolbar and status bar have taken their share.
constexpr int kDialogWidth = 1366;
constexpr int kDialogHeight = 620;

using bench::FillRing;

// One timer tick after new records arrived: the page shows other records than at the last tick.
// In the full ring the newest page moves on; a ring of one page has its records replaced (a copy of
// 34 records, a microsecond). `repaint` also paints the list at once, as the event loop then does.
void RunRefresh(benchmark::State& state, bool repaint) {
  const int32_t rowsPerPage = RowsPerPageForHeight(kDialogHeight);
  const bool fullRing = state.range(0) != 0;
  constexpr int kPages = 8;
  FillRing(rowsPerPage * kPages);
  std::vector<MessageRecord> pages(g_TraceRecords, g_TraceRecords + rowsPerPage * kPages);
  const int32_t records = fullRing ? kTraceCapacity : rowsPerPage;
  FillRing(records);
  g_TraceRowsPerPage = rowsPerPage;
  CListMessage list(nullptr);
  list.InsertTraceColumns();
  list.resize(kDialogWidth - 30, kDialogHeight - 90);
  list.show();
  QCoreApplication::processEvents();
  int tick = 0;
  for (auto _ : state) {
    const int page = tick++ % kPages;
    if (fullRing) {
      g_TraceTopRow = records - rowsPerPage - page;
    } else {
      std::memcpy(g_TraceRecords, &pages[static_cast<size_t>(page * rowsPerPage)],
                  sizeof(MessageRecord) * static_cast<size_t>(rowsPerPage));
      g_TraceTopRow = records;
    }
    list.RefreshPage();
    if (repaint) list.viewport()->repaint();
  }
  QCoreApplication::processEvents();
  state.counters["rows"] = rowsPerPage;
  state.SetItemsProcessed(state.iterations() * rowsPerPage);
  FillRing(0);
}

void BM_MonitorQtRefresh(benchmark::State& state) { RunRefresh(state, false); }
BENCHMARK(BM_MonitorQtRefresh)->ArgName("fullRing")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_MonitorQtRefreshAndRepaint(benchmark::State& state) { RunRefresh(state, true); }
BENCHMARK(BM_MonitorQtRefreshAndRepaint)->ArgName("fullRing")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vq

int main(int argc, char** argv) { return vq::bench::RunQtBenchmarks(argc, argv); }
