// Host time of one worker exchange against the emulated board at zero latency: the poll written
// with SendPollCommand, then the reply read with ReadPacket. What remains is the cost of the
// device helpers and of the board's model, i.e. the floor under every worker's pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <vector>

#include "bench/emulated_link.h"
#include "device/usb_link.h"
#include "usb/emulated/emulated_board.h"

namespace {

using vq::bench::EmulatedLink;

int Exchange() {
  vq::SendPollCommand();
  return vq::ReadPacket(vq::kReplyTimeoutMs, vq::kPacketSize, vq::g_ReplyPacket);
}

// An empty poll reply: the common pass of an idle bus.
void BM_PollExchange(benchmark::State& state) {
  EmulatedLink link;
  if (!link.ok()) {
    state.SkipWithError("cannot open the emulated board");
    return;
  }
  for (auto _ : state) {
    int got = Exchange();
    benchmark::DoNotOptimize(got);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PollExchange);

// A pass that brings a full reply of 16 event records (queueing them is part of the time).
void BM_PollExchangeSixteenRecords(benchmark::State& state) {
  EmulatedLink link;
  if (!link.ok()) {
    state.SkipWithError("cannot open the emulated board");
    return;
  }
  const std::vector<vq::emu::EventRecord> records(16);
  for (auto _ : state) {
    vq::emu::Board().QueueEventRecords(records);
    int got = Exchange();
    benchmark::DoNotOptimize(got);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PollExchangeSixteenRecords);

}  // namespace

namespace {

// Draining a long queue of event records (a peer that queued a burst, a scripted test): every
// exchange reply carries the next 16. Items are records; the time per record must not grow with
// the length of the queue.
void BM_BoardDrainQueuedEvents(benchmark::State& state) {
  EmulatedLink link;
  if (!link.ok()) {
    state.SkipWithError("cannot open the emulated board");
    return;
  }
  const size_t queued = static_cast<size_t>(state.range(0));
  const std::vector<vq::emu::EventRecord> records(queued);
  for (auto _ : state) {
    state.PauseTiming();
    vq::emu::Board().QueueEventRecords(records);
    state.ResumeTiming();
    for (size_t left = queued; left > 0; left -= std::min<size_t>(left, 16)) {
      int got = Exchange();
      benchmark::DoNotOptimize(got);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(queued));
}
BENCHMARK(BM_BoardDrainQueuedEvents)->Arg(1600)->Arg(16000)->Arg(160000)->Unit(benchmark::kMillisecond);

// What `scripts/run` leaves the board's log doing: every poll logged (a run of equal polls is held
// once with its count).
void BM_PollExchangeLogged(benchmark::State& state) {
  EmulatedLink link;
  if (!link.ok()) {
    state.SkipWithError("cannot open the emulated board");
    return;
  }
  vq::emu::Board().SetPacketLogging(true);
  for (auto _ : state) {
    int got = Exchange();
    benchmark::DoNotOptimize(got);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PollExchangeLogged);

}  // namespace
