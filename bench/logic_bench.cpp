// The logic analyser with a full buffer: decoding 1,000,000 edges once, the layout of the visible
// lanes, and the view's repaint at every time scale, along the whole capture, in two window sizes
// (goal: a 60 Hz frame, whatever the scale, position and size).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "logic/edge_decoder.h"
#include "logic/logic_analyser.h"
#include "logic/wave_layout.h"
#include "usb/emulated/logic_engine.h"

#ifdef VQ_BENCH_WITH_QT
#include <QApplication>

#include "logic/qt/view_logic_wave.h"
#endif

namespace {

// 1,000,000 edges of K-line traffic at 10400 baud: random bytes, 1-8 ms apart in frames.
const std::vector<uint32_t>& MillionEdges() {
  static const std::vector<uint32_t> stamps = [] {
    vq::emu::KLineEdgeWriter w(0xFFF00000u, 0.0);
    std::mt19937 random(7);
    while (w.Stamps().size() < 1000000) {
      w.Byte(static_cast<uint8_t>(random()), 10400);
      w.Idle(random() % 8 == 0 ? 20000.0 + random() % 30000 : 1000.0 + random() % 4000);
    }
    std::vector<uint32_t> s = w.Stamps();
    s.resize(1000000);
    return s;
  }();
  return stamps;
}

// 1,000,000 edges one bit time apart (a continuous run of 0x55 at 10400 baud): the most edges the
// lanes can hold at any time scale.
const std::vector<uint32_t>& DenseMillionEdges() {
  static const std::vector<uint32_t> stamps = [] {
    std::vector<uint32_t> s(1000000);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint32_t>(0xFFF00000u + i * 60u);
    return s;
  }();
  return stamps;
}

void BM_DecodeMillionEdges(benchmark::State& state) {
  const std::vector<uint32_t>& s = MillionEdges();
  const vq::LogicTiming t = vq::MakeLogicTiming(10400, vq::kLogicNoParity);
  for (auto _ : state) {
    vq::StampTimeline timeline;
    vq::CaptureDecoder decoder;
    timeline.Update(s.data(), static_cast<int>(s.size()));
    decoder.Update(s.data(), static_cast<int>(s.size()), t);
    benchmark::DoNotOptimize(decoder.Marks().data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.size()));
}
BENCHMARK(BM_DecodeMillionEdges)->Unit(benchmark::kMillisecond);

// The analyser's picture (layout of the visible lanes) after a scroll, at a time-scale index
// and a scroll position in per mille of the capture.
void BM_LayoutVisibleLanes(benchmark::State& state) {
  static vq::LogicAnalyser* analyser = [] {
    auto* a = new vq::LogicAnalyser();
    a->Capture().Assign(MillionEdges().data(), 1000000);
    a->SetViewSize(820, 427);
    a->Decoder();
    return a;
  }();
  analyser->SetTimeScaleIndex(static_cast<int>(state.range(0)));
  const int maximum = analyser->ScrollMaximum();
  const int position = static_cast<int>(static_cast<int64_t>(maximum) * state.range(1) / 1000);
  for (auto _ : state) {
    analyser->ScrollTo(position);
    benchmark::DoNotOptimize(analyser->Picture().labels.data());
  }
}
BENCHMARK(BM_LayoutVisibleLanes)
    ->ArgsProduct({{1, 5, 8}, {0, 500, 999}})
    ->Unit(benchmark::kMicrosecond);

#ifdef VQ_BENCH_WITH_QT
// This thread's processor time in ms: what a repaint itself costs, without the time other
// processes had the processor meanwhile.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// The view sizes swept: the dialog's own, and a maximised window on a 1920x1080 screen.
const QSize kRepaintSizes[] = {QSize(820, 427), QSize(1920, 1080)};
constexpr int kRepaintPositions = 41;  // scroll positions from the capture's start to its end

// The real widget's repaint: the view shown (offscreen unless QT_QPA_PLATFORM says otherwise) and
// repainted at once after a scroll, which lays the visible lanes out again and draws them. One
// iteration is one repaint; the iterations walk 41 scroll positions from the capture's start to
// its end, three times. Arguments: the view size (0: 820x427, 1: 1920x1080), dense (1) or
// ordinary traffic (0), the time-scale index (0 to 8). Reported: the mean repaint, and worst_ms,
// the slowest position (goal: under 16 ms, one frame at 60 Hz), each position's repaint taken as
// the fastest of its three in this thread's processor time, so that a moment when other processes
// held the processor or its caches is not counted as the view's own cost.
void BM_RepaintVisibleLanes(benchmark::State& state) {
  static int argc = 3;
  static char a0[] = "vq_bench", a1[] = "-platform", a2[] = "offscreen";
  static char* argv[] = {a0, a1, a2, nullptr};
  // Never destroyed: it must outlive every view, and Qt's clean-up at exit runs after statics.
  static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
  (void)app;
  static vq::LogicAnalyser* analysers[2][2] = {};
  static vq::CViewLogicWave* views[2][2] = {};
  const int size = static_cast<int>(state.range(0));
  const int dense = static_cast<int>(state.range(1));
  if (analysers[size][dense] == nullptr) {
    auto* analyser = new vq::LogicAnalyser();
    const std::vector<uint32_t>& s = dense ? DenseMillionEdges() : MillionEdges();
    analyser->Capture().Assign(s.data(), 1000000);
    analyser->Decoder();
    auto* view = new vq::CViewLogicWave(*analyser);
    view->resize(kRepaintSizes[size]);
    view->show();
    QCoreApplication::processEvents();
    analyser->SetViewSize(kRepaintSizes[size].width(), kRepaintSizes[size].height());
    analysers[size][dense] = analyser;
    views[size][dense] = view;
  }
  vq::LogicAnalyser* analyser = analysers[size][dense];
  vq::CViewLogicWave* view = views[size][dense];
  analyser->SetTimeScaleIndex(static_cast<int>(state.range(2)));
  const int maximum = analyser->ScrollMaximum();
  std::vector<double> fastest(kRepaintPositions, 1e9);  // per position, the fastest repaint
  int step = 0;
  for (auto _ : state) {
    const double start = ThreadCpuMs();
    analyser->ScrollTo(maximum * step / (kRepaintPositions - 1));
    view->repaint();
    fastest[static_cast<size_t>(step)] = std::min(fastest[static_cast<size_t>(step)], ThreadCpuMs() - start);
    step = (step + 1) % kRepaintPositions;
  }
  state.counters["worst_ms"] = *std::max_element(fastest.begin(), fastest.end());
  state.SetLabel(std::to_string(kRepaintSizes[size].width()) + "x" + std::to_string(kRepaintSizes[size].height()) +
                 (dense ? " dense " : " ordinary ") + std::to_string(vq::kLogicTimeScales[state.range(2)]) + "us/5px");
}
BENCHMARK(BM_RepaintVisibleLanes)
    ->ArgNames({"size", "dense", "scale"})
    ->ArgsProduct({{0, 1}, {0, 1}, benchmark::CreateDenseRange(0, vq::kLogicTimeScaleCount - 1, 1)})
    ->Iterations(3 * kRepaintPositions)  // every position three times
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
