// The logic analyser with a full buffer: decoding 1,000,000 edges once, and one repaint of the
// visible lanes at several scroll positions and time scales (goal: a 60 Hz frame, whatever the
// position).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "logic/edge_decoder.h"
#include "logic/logic_analyser.h"
#include "logic/wave_layout.h"
#include "usb/emulated/logic_engine.h"

#ifdef VQ_BENCH_WITH_QT
#include <QApplication>
#include <QImage>
#include <QPainter>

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
// One whole repaint of the view (layout after a scroll, then drawing) into an image.
void BM_RepaintVisibleLanes(benchmark::State& state) {
  static int argc = 3;
  static char a0[] = "vq_bench", a1[] = "-platform", a2[] = "offscreen";
  static char* argv[] = {a0, a1, a2, nullptr};
  static QApplication* app = QApplication::instance()
                                    ? nullptr
                                    : new QApplication(argc, argv);
  (void)app;
  static vq::LogicAnalyser* analysers[2] = {nullptr, nullptr};
  static vq::CViewLogicWave* views[2] = {nullptr, nullptr};
  const int dense = static_cast<int>(state.range(2));
  if (analysers[dense] == nullptr) {
    analysers[dense] = new vq::LogicAnalyser();
    const std::vector<uint32_t>& s = dense ? DenseMillionEdges() : MillionEdges();
    analysers[dense]->Capture().Assign(s.data(), 1000000);
    analysers[dense]->Decoder();
    views[dense] = new vq::CViewLogicWave(*analysers[dense]);
    views[dense]->resize(820, 427);
    analysers[dense]->SetViewSize(820, 427);
  }
  vq::LogicAnalyser* analyser = analysers[dense];
  vq::CViewLogicWave* view = views[dense];
  analyser->SetTimeScaleIndex(static_cast<int>(state.range(0)));
  const int maximum = analyser->ScrollMaximum();
  const int position = static_cast<int>(static_cast<int64_t>(maximum) * state.range(1) / 1000);
  QImage image(820, 427, QImage::Format_RGB32);
  bool flip = false;
  for (auto _ : state) {
    analyser->ScrollTo(flip ? position : std::max(0, position - 1));
    flip = !flip;
    QPainter painter(&image);
    view->Draw(painter);
  }
}
// Arguments: time-scale index, scroll position in per mille, dense (1) or ordinary traffic (0).
BENCHMARK(BM_RepaintVisibleLanes)
    ->ArgsProduct({{1, 5, 8}, {0, 500, 999}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
