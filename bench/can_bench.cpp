// CAN event records through the exchange loop into the trace ring, the emulated board at zero
// latency with its CAN engine: a node floods the bus so that every reply carries 16 records, and
// the CAN worker's hooks (long-transfer step, events-only payload) run as in ISO15765ThreadProc.
// Reported: records per second and host time per pass. A saturated 1 Mbit/s bus carries about
// 8 000 to 20 000 frames a second.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "bench/can_bench_bus.h"
#include "consoles/can/can_worker.h"
#include "device/exchange_loop.h"
#include "device/trace_ring.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "usb/emulated/can_ecu_peer.h"
#include "usb/emulated/can_engine.h"

namespace vq {
namespace {

// Puts `perTick` frames on the bus at every host exchange.
class FloodNode : public emu::CanNode {
 public:
  explicit FloodNode(int perTick) : perTick_(perTick) {}
  void OnFrame(emu::CanBus&, const emu::CanFrame&) override {}
  void OnTick(emu::CanBus& bus) override {
    for (int i = 0; i < perTick_; ++i) bus.Transmit(emu::CanFrame::Standard(0x7E8, {0x10, 0x14, 0x49, 0x02, 0x01, 0x57, 0x56, 0x51}));
  }

 private:
  int perTick_;
};

class CanBench {
 public:
  explicit CanBench(int perTick) {
    if (perTick > 0) {
      ok_ = bench::OpenCanBus(0, {std::make_shared<FloodNode>(perTick), std::make_shared<emu::ObdEcuNode>()});
    } else {
      ok_ = bench::OpenCanBus(0, {std::make_shared<emu::ObdEcuNode>()});
    }
  }
  ~CanBench() {
    bench::CloseCanBus();
    g_ProtocolRunning.store(0);
  }
  bool ok() const { return ok_; }

  // Runs the CAN worker's loop on this thread for `passes` passes.
  void RunPasses(int passes) {
    WorkerHooks hooks = CanWorkerHooks(kIso15765WorkerTexts);
    auto longTransfer = hooks.beforePass;
    int left = passes;
    hooks.beforePass = [&left, longTransfer](ExchangeLoop& loop) {
      if (--left <= 0) g_ProtocolRunning.store(0);  // this pass is the last
      return longTransfer(loop);
    };
    g_ProtocolRunning.store(1);
    RunExchangeLoop(hooks);
    // The loop's stop packet stopped the engine: start it again for the next round.
    SendStartCommand(0x00, kEngineCan);
  }

 private:
  bool ok_ = false;
};

void BM_CanRecordsThroughTheLoop(benchmark::State& state) {
  CanBench bench(static_cast<int>(state.range(0)));
  if (!bench.ok()) {
    state.SkipWithError("cannot open the emulated board");
    return;
  }
  constexpr int kPasses = 1000;
  int64_t records = 0;
  int64_t passes = 0;
  std::chrono::steady_clock::duration spent{};
  for (auto _ : state) {
    const int32_t before = g_TraceSequence.load();
    const auto start = std::chrono::steady_clock::now();
    bench.RunPasses(kPasses);
    spent += std::chrono::steady_clock::now() - start;
    records += TraceAppendsBetween(before, g_TraceSequence.load());
    passes += kPasses;
  }
  state.SetItemsProcessed(records);
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(records), benchmark::Counter::kIsRate);
  state.counters["us_per_pass"] = std::chrono::duration<double, std::micro>(spent).count() / static_cast<double>(passes);
}
// 16 frames a pass (every reply full), and an idle bus.
BENCHMARK(BM_CanRecordsThroughTheLoop)->Arg(16)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vq
