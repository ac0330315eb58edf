// The trace ring's append rate, and the exchange loop's host time per pass against the emulated
// board at zero latency (what the loop itself and the USB helpers cost, with no bus time).
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "device/exchange_loop.h"
#include "device/trace_ring.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/message_box.h"
#include "usb/emulated/emulated_board.h"

namespace {

// One event record appended per iteration, the way the exchange loop appends a received CAN frame:
// the fields, the 16 bytes, and the rest of the 276-byte slot zeroed (a received record holds only
// what was received), then the commit. The ring wraps many times over, as on a busy bus.
void BM_TraceAppend(benchmark::State& state) {
  vq::ResetTrace();
  uint8_t event[16] = {0x1C, 0x1F, 0x00, 0x00, 0x08, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0};
  constexpr size_t kAfterEvent = sizeof(vq::MessageRecord) - offsetof(vq::MessageRecord, data) - sizeof event;
  uint32_t time = 0;
  for (auto _ : state) {
    vq::MessageRecord& record = vq::BeginTraceAppend();
    record.time = ++time;
    record.direction = 1;
    record.busType = vq::kBusCan;
    record.info = 0;
    std::memcpy(record.data, event, sizeof event);
    std::memset(record.data + sizeof event, 0, kAfterEvent);
    vq::CommitTraceAppend();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  vq::ResetTrace();
}
BENCHMARK(BM_TraceAppend);

class EmulatedBoardLink {
 public:
  EmulatedBoardLink() {
    vq::emu::ResetBoards();
    vq::emu::SetLatencyMs(0);
    board().SetPacketLogging(false);  // millions of polls would only fill the log
    board().SetPeer(nullptr);
    vq::BindUsbEntryPoints(vq::emu::EntryPoints());
    vq::g_DeviceNumber = 0;
    ok_ = vq::OpenUsbDevice() == 1;
    vq::ResetTrace();
  }
  ~EmulatedBoardLink() {
    vq::CloseUsbDevice();
    vq::emu::ResetBoards();
    vq::ResetTrace();
  }
  bool ok() const { return ok_; }
  static vq::emu::EmulatedBoard& board() { return vq::emu::Board(0); }

 private:
  bool ok_ = false;
  vq::ScopedMessageBoxRecorder boxes_;  // a failing run must not print from the benchmark
};

// The loop runs on the benchmark's thread; each pass asks the benchmark whether to go on, so one
// iteration is one pass: the poll written, the reply read and classified, its records appended.
// `records` event records are queued for every pass (0: empty replies).
void RunLoopPasses(benchmark::State& state, size_t records) {
  EmulatedBoardLink link;
  if (!link.ok()) {
    state.SkipWithError("emulated board did not open");
    return;
  }
  std::vector<vq::emu::EventRecord> events(records);
  for (size_t i = 0; i < records; ++i) {
    events[i].fill(static_cast<uint8_t>(i));
    events[i][3] = 0x00;  // CAN frames
  }
  vq::WorkerHooks hooks;
  hooks.texts = vq::kDeviceExitTexts;
  hooks.beforePass = [&](vq::ExchangeLoop&) {
    if (!state.KeepRunning()) return false;
    if (records > 0) EmulatedBoardLink::board().QueueEventRecords(events);
    return true;
  };
  vq::g_ProtocolRunning.store(1);
  vq::RunExchangeLoop(hooks);
  vq::g_ProtocolRunning.store(0);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(records > 0 ? records : 1));
  state.counters["trace_records"] = static_cast<double>(vq::g_TraceCount.load());
}

void BM_ExchangeLoopPass_EmptyReplies(benchmark::State& state) { RunLoopPasses(state, 0); }
BENCHMARK(BM_ExchangeLoopPass_EmptyReplies);

void BM_ExchangeLoopPass_16EventRecords(benchmark::State& state) { RunLoopPasses(state, 16); }
BENCHMARK(BM_ExchangeLoopPass_16EventRecords);

}  // namespace
