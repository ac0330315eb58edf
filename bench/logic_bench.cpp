// The logic analyser with a full buffer: decoding 1,000,000 edges once, the layout of the visible
// lanes, and the view's repaint at every time scale, along the whole capture, in window sizes up
// to a 4K screen's (goal: a 60 Hz frame, whatever the scale, position, size and pixel ratio), and
// while its window is resized on a 4K screen.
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
#include <unistd.h>

#include <QApplication>
#include <QScreen>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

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

// The views swept: the dialog's own size and a maximised window on a 1920x1080 screen, both at
// device pixel ratio 1 and 2, and a maximised window on a 3840x2160 screen at ratio 1. The two 4K
// forms (1920x1080 at ratio 2, 3840x2160 at ratio 1) both paint 3840x2160 device pixels.
struct RepaintView {
  QSize size;
  int ratio;
};
const RepaintView kRepaintViews[] = {
    {QSize(820, 427), 1}, {QSize(1920, 1080), 1}, {QSize(820, 427), 2}, {QSize(1920, 1080), 2},
    {QSize(3840, 2160), 1}};
constexpr int kRepaintViewCount = static_cast<int>(std::size(kRepaintViews));
constexpr int kRepaintPositions = 41;  // scroll positions from the capture's start to its end
constexpr int kRepaintsPerPosition = 5;

// The application, on the offscreen platform unless QT_QPA_PLATFORM names another, with two
// screens of 3840x2160 device pixels: the first at device pixel ratio 1, the second at 2 (a
// 1920x1080 desktop, as QT_SCALE_FACTOR=2 makes every screen), unless QT_SCREEN_SCALE_FACTORS says
// otherwise. A view placed on the second screen paints a backing store of twice its size: its
// repaint is the one the user's screen gets.
QApplication* RepaintApplication() {
  static QApplication* app = [] {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
    static std::string platform = "offscreen";
    std::string path;
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if (chosen == nullptr || std::string(chosen) == "offscreen") {
      path = (std::filesystem::temp_directory_path() / ("vq_bench_screens_" + std::to_string(getpid()) + ".json"))
                 .string();
      std::ofstream(path) << R"({"screens": [)"
                             R"({"name": "ratio1", "x": 0, "y": 0, "width": 3840, "height": 2160},)"
                             R"({"name": "ratio2", "x": 3840, "y": 0, "width": 3840, "height": 2160}]})";
      platform += ":configfile=" + path;
      setenv("QT_SCREEN_SCALE_FACTORS", "1;2", 0);
    } else {
      platform = chosen;
    }
    static int argc = 3;
    static char a0[] = "vq_bench", a1[] = "-platform";
    static char* argv[] = {a0, a1, platform.data(), nullptr};
    // Never destroyed: it must outlive every view, and Qt's clean-up at exit runs after statics.
    auto* created = new QApplication(argc, argv);
    if (!path.empty()) std::filesystem::remove(path);  // read as the platform started
    return created;
  }();
  return app;
}

// The middle value of `values` (the upper one of the two middle ones for an even count).
double Median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The real widget's repaint: the view shown (on the screen of its device pixel ratio) and
// repainted at once after a scroll, which lays the visible lanes out again and draws them. One
// iteration is one repaint; the iterations walk 41 scroll positions from the capture's start to
// its end, five times. Arguments: the view (an index into kRepaintViews), dense (1) or ordinary
// traffic (0), the time-scale index (0 to 8). Reported: the mean repaint; worst_ms, the slowest
// position (goal: under 16 ms, one frame at 60 Hz), each position's repaint taken as the median of
// its five in wall-clock time, as the user waits for it; median_ms, the median position so taken;
// and worst_cpu_ms, the slowest position taken as the fastest of its five in this thread's
// processor time, which leaves out the moments when other processes held the processor or its
// caches.
void BM_RepaintVisibleLanes(benchmark::State& state) {
  RepaintApplication();
  static vq::LogicAnalyser* analysers[kRepaintViewCount][2] = {};
  static vq::CViewLogicWave* views[kRepaintViewCount][2] = {};
  const int form = static_cast<int>(state.range(0));
  const int dense = static_cast<int>(state.range(1));
  const RepaintView& shape = kRepaintViews[form];
  if (analysers[form][dense] == nullptr) {
    auto* analyser = new vq::LogicAnalyser();
    const std::vector<uint32_t>& s = dense ? DenseMillionEdges() : MillionEdges();
    analyser->Capture().Assign(s.data(), 1000000);
    analyser->Decoder();
    auto* view = new vq::CViewLogicWave(*analyser);
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
      if (screen->devicePixelRatio() == shape.ratio) {
        view->setScreen(screen);
        view->move(screen->geometry().topLeft());
        break;
      }
    }
    view->resize(shape.size);
    view->show();
    QCoreApplication::processEvents();
    analyser->SetViewSize(shape.size.width(), shape.size.height());
    analysers[form][dense] = analyser;
    views[form][dense] = view;
  }
  vq::LogicAnalyser* analyser = analysers[form][dense];
  vq::CViewLogicWave* view = views[form][dense];
  state.SetLabel(std::to_string(shape.size.width()) + "x" + std::to_string(shape.size.height()) + " ratio " +
                 std::to_string(shape.ratio) + (dense ? " dense " : " ordinary ") +
                 std::to_string(vq::kLogicTimeScales[state.range(2)]) + "us/5px");
  if (view->devicePixelRatio() != shape.ratio) {
    state.SkipWithError("no screen of this device pixel ratio");
    for (auto _ : state) {
    }
    return;
  }
  analyser->SetTimeScaleIndex(static_cast<int>(state.range(2)));
  const int maximum = analyser->ScrollMaximum();
  std::vector<std::vector<double>> wall(kRepaintPositions);  // per position, every repaint
  std::vector<double> fastestCpu(kRepaintPositions, 1e9);
  int step = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double startCpu = ThreadCpuMs();
    analyser->ScrollTo(maximum * step / (kRepaintPositions - 1));
    view->repaint();
    const double cpu = ThreadCpuMs() - startCpu;
    wall[static_cast<size_t>(step)].push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    fastestCpu[static_cast<size_t>(step)] = std::min(fastestCpu[static_cast<size_t>(step)], cpu);
    step = (step + 1) % kRepaintPositions;
  }
  std::vector<double> positions;
  for (const std::vector<double>& repaints : wall) {
    if (!repaints.empty()) positions.push_back(Median(repaints));
  }
  state.counters["worst_ms"] = *std::max_element(positions.begin(), positions.end());
  state.counters["median_ms"] = Median(positions);
  state.counters["worst_cpu_ms"] = *std::max_element(fastestCpu.begin(), fastestCpu.end());
}
BENCHMARK(BM_RepaintVisibleLanes)
    ->ArgNames({"view", "dense", "scale"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, kRepaintViewCount - 1, 1), {0, 1},
                   benchmark::CreateDenseRange(0, vq::kLogicTimeScaleCount - 1, 1)})
    ->Iterations(kRepaintsPerPosition * kRepaintPositions)  // every position five times
    ->Unit(benchmark::kMillisecond);

// The view while its window is resized, on a 4K screen: 1920x1080 at ratio 1 growing to 3840x2160
// (view 0), or 960x540 at ratio 2 growing to 1920x1080 (view 1), both 3840x2160 device pixels in
// the end. Kinds: 0, the first paint after the resize from the smaller size to the larger (a
// window maximised), the smaller size painted in between; 1, a step of one unit in width at the
// larger size (a window edge dragged: 3840 <-> 3839 device pixels at ratio 1, 3840 <-> 3838 at
// ratio 2). Each resize and its repaint is timed together; between two of them the steady repaint
// of the larger size (the same picture laid out again, nothing resized) is timed too, so both are
// measured alternately under the same conditions. Dense traffic, at a time-scale index.
// Reported: min_ms, median_ms and max_ms of the resize and repaint in wall-clock time; steady_ms
// and steady_max_ms, the median and slowest steady repaint; ratio, the median of the resize over
// the median of the steady repaint (a figure that holds on any machine); and the fastest of each
// in this thread's processor time, min_cpu_ms and steady_min_cpu_ms.
struct ResizeView {
  QSize from;
  QSize to;
  int ratio;
};
const ResizeView kResizeViews[] = {{QSize(1920, 1080), QSize(3840, 2160), 1}, {QSize(960, 540), QSize(1920, 1080), 2}};
constexpr int kResizeRepeats = 30;

void BM_ResizeRepaint(benchmark::State& state) {
  RepaintApplication();
  const int form = static_cast<int>(state.range(0));
  const bool step = state.range(1) == 1;
  const int scale = static_cast<int>(state.range(2));
  const ResizeView& shape = kResizeViews[form];
  static vq::LogicAnalyser* analyser = [] {
    auto* a = new vq::LogicAnalyser();
    a->Capture().Assign(DenseMillionEdges().data(), 1000000);
    a->Decoder();
    return a;
  }();
  auto* view = new vq::CViewLogicWave(*analyser);
  auto resize = [&](QSize size) {
    view->resize(size);
    analyser->SetViewSize(size.width(), size.height());
  };
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->devicePixelRatio() == shape.ratio) {
      view->setScreen(screen);
      view->move(screen->geometry().topLeft());
      break;
    }
  }
  resize(shape.to);
  view->show();
  QCoreApplication::processEvents();
  state.SetLabel(std::to_string(shape.to.width()) + "x" + std::to_string(shape.to.height()) + " ratio " +
                 std::to_string(shape.ratio) + (step ? " width step " : " first paint after resize ") +
                 std::to_string(vq::kLogicTimeScales[scale]) + "us/5px");
  if (view->devicePixelRatio() != shape.ratio) {
    state.SkipWithError("no screen of this device pixel ratio");
    for (auto _ : state) {
    }
    delete view;
    return;
  }
  analyser->SetTimeScaleIndex(scale);
  std::vector<double> resized, steady;
  double resizedCpu = 1e9, steadyCpu = 1e9;
  auto timed = [](auto work, std::vector<double>& wall, double& fastestCpu) {
    const auto start = std::chrono::steady_clock::now();
    const double startCpu = ThreadCpuMs();
    work();
    fastestCpu = std::min(fastestCpu, ThreadCpuMs() - startCpu);
    wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  };
  int n = 0;
  for (auto _ : state) {
    // The steady repaint of the larger size (a step: of the size it has, one unit off or not).
    if (!step && view->size() != shape.to) {
      resize(shape.to);
      view->repaint();
      QCoreApplication::processEvents();
    }
    timed(
        [&] {
          analyser->ScrollTo(0);
          view->repaint();
        },
        steady, steadyCpu);
    // Away from the larger size, untimed, then the timed resize.
    const QSize away = step ? (n % 2 == 0 ? shape.to - QSize(1, 0) : shape.to) : shape.from;
    if (!step) {
      resize(away);
      view->repaint();
      QCoreApplication::processEvents();
    }
    const QSize target = step ? away : shape.to;
    timed(
        [&] {
          resize(target);
          view->repaint();
        },
        resized, resizedCpu);
    QCoreApplication::processEvents();
    ++n;
  }
  state.counters["min_ms"] = *std::min_element(resized.begin(), resized.end());
  state.counters["median_ms"] = Median(resized);
  state.counters["max_ms"] = *std::max_element(resized.begin(), resized.end());
  state.counters["min_cpu_ms"] = resizedCpu;
  state.counters["steady_ms"] = Median(steady);
  state.counters["steady_max_ms"] = *std::max_element(steady.begin(), steady.end());
  state.counters["steady_min_cpu_ms"] = steadyCpu;
  state.counters["ratio"] = Median(resized) / Median(steady);
  view->hide();
  delete view;
  QCoreApplication::processEvents();
}
BENCHMARK(BM_ResizeRepaint)
    ->ArgNames({"view", "step", "scale"})
    ->ArgsProduct({{0, 1}, {0, 1}, {1, 8}})
    ->Iterations(kResizeRepeats)
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
