// Host time of one worker exchange against the emulated board at zero latency: the poll written
// with SendPollCommand, then the reply read with ReadPacket. What remains is the cost of the
// device helpers and of the board's model, i.e. the floor under every worker's pass.
#include <benchmark/benchmark.h>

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
