// The monitor list while the emulated CAN bus delivers 10 000 frames a second: the ISO 15765
// worker runs against the emulated board (its default 1 ms reply latency) with a node that sends
// at that rate, and each iteration is one 250 ms tick of the main dialog's list timer. The time
// reported is the user-interface thread's time in that tick (the list refresh), not the 250 ms
// wait.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <chrono>
#include <memory>
#include <thread>

#include "app/qt/main_dialog.h"
#include "bench/can_bench_bus.h"
#include "bench/qt/qt_bench_main.h"
#include "app/qt/main_frame.h"
#include "consoles/can/can_worker.h"
#include "device/exchange_loop.h"
#include "device/trace_ring.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/message_box.h"
#include "usb/emulated/can_engine.h"

namespace vq {
namespace {

// Sends frames at a fixed rate, as many as are due at each host exchange.
class RateNode : public emu::CanNode {
 public:
  explicit RateNode(double perSecond) : perSecond_(perSecond), start_(std::chrono::steady_clock::now()) {}
  void OnFrame(emu::CanBus&, const emu::CanFrame&) override {}
  void OnTick(emu::CanBus& bus) override {
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const auto due = static_cast<uint64_t>(elapsed * perSecond_);
    for (; sent_ < due; ++sent_) {
      bus.Transmit(emu::CanFrame::Standard(0x7E8, {0x06, 0x41, 0x00, 0x18, 0x1A, 0x80, 0x00, 0x55}));
    }
  }

 private:
  double perSecond_;
  std::chrono::steady_clock::time_point start_;
  uint64_t sent_ = 0;
};

void BM_MonitorRefreshAt10kFramesPerSecond(benchmark::State& state) {
  ScopedMessageBoxRecorder boxes;

  if (!bench::OpenCanBus(emu::kDefaultLatencyMs, {std::make_shared<RateNode>(10000.0)})) {
    state.SkipWithError("cannot set up the emulated CAN bus");
    return;
  }
  g_DeviceConnected.store(1);
  ResetTrace();

  auto frame = std::make_unique<CMainFrame>();
  frame->show();
  CDialogMainA& main = *frame->MainDialog();
  StartWorker([] { return RunExchangeLoop(CanWorkerHooks(kIso15765WorkerTexts)); });

  int64_t records = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const int32_t before = g_TraceShownSequence;
    QElapsedTimer timer;
    timer.start();
    main.OnTimer();
    QCoreApplication::processEvents();  // the repaint the refresh asked for
    state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) * 1e-9);
    records += TraceAppendsBetween(before, g_TraceShownSequence);
  }
  state.counters["records_per_tick"] = static_cast<double>(records) / static_cast<double>(state.iterations());

  StopWorker(UiEventPump());
  frame.reset();
  g_DeviceConnected.store(0);
  bench::CloseCanBus();
}
BENCHMARK(BM_MonitorRefreshAt10kFramesPerSecond)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vq

int main(int argc, char** argv) { return vq::bench::RunQtBenchmarks(argc, argv); }
