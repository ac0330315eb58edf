// The path a worker takes with each reply it receives (step 8 of the exchange loop), per record:
// event records and byte frames, with and without a hook that looks at the record before it is
// counted. No board and no USB: only what the loop does once a reply has been read.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "consoles/can/can_worker.h"
#include "device/exchange_loop.h"
#include "device/trace_ring.h"

namespace vq {
namespace {

// A reply of `records` CAN event records.
std::vector<uint8_t> EventReply(size_t records) {
  std::vector<uint8_t> reply(4 + records * kEventRecordSize, 0);
  reply[2] = static_cast<uint8_t>(records);
  for (size_t i = 0; i < records; ++i) {
    uint8_t* event = reply.data() + 4 + i * kEventRecordSize;
    const uint8_t frame[16] = {0x1C, 0x1F, 0x00, 0x00, 0x08, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0};
    std::memcpy(event, frame, sizeof frame);
    event[6] = static_cast<uint8_t>(i);
  }
  return reply;
}

// A reply of one byte frame of `bytes` bytes (flag 0x10, the header word counting them).
std::vector<uint8_t> ByteFrameReply(size_t bytes) {
  std::vector<uint8_t> reply(4 + bytes, 0);
  reply[1] = 0x10;
  WriteLe16(reply.data() + 2, KLineFrameHeader::Make(static_cast<uint16_t>(bytes), kInitNone).word);
  for (size_t i = 0; i < bytes; ++i) reply[4 + i] = static_cast<uint8_t>(0x80 + i);
  return reply;
}

// Feeds the same reply to the loop's record step again and again; items are records appended.
void RunRecordStep(benchmark::State& state, const WorkerHooks& hooks,
                   const std::vector<uint8_t>& reply, size_t recordsPerReply) {
  ResetTrace();
  ExchangeLoop loop(hooks);
  const int bytes = static_cast<int>(reply.size());
  for (auto _ : state) {
    const bool more = loop.RecordReplyPayload(reply.data(), bytes);
    benchmark::DoNotOptimize(more);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(recordsPerReply));
  ResetTrace();
}

WorkerHooks WithEventHook() {
  WorkerHooks hooks = CanWorkerHooks(kIso15765WorkerTexts);
  hooks.onEventRecord = [](ExchangeLoop&, MessageRecord& record, const uint8_t*) {
    benchmark::DoNotOptimize(record.data[0]);
    return RecordAction::kAppend;
  };
  return hooks;
}

WorkerHooks WithByteFrameHook() {
  WorkerHooks hooks;
  hooks.onByteFrame = [](ExchangeLoop&, MessageRecord& record, const ReplyPacket&) {
    benchmark::DoNotOptimize(record.data[0]);
    return RecordAction::kAppend;
  };
  return hooks;
}

// A full reply of 16 CAN frames, as the CAN workers receive them on a busy bus: the CAN worker's
// hooks, with its classification of every record (the ISO 15765 and J1939 workers).
void BM_ReceiveEventRecords(benchmark::State& state) {
  RunRecordStep(state, CanWorkerHooks(kIso15765WorkerTexts), EventReply(16), 16);
}
BENCHMARK(BM_ReceiveEventRecords);

// The same with a hook that looks at every record before it is counted (the TP2.0 worker).
void BM_ReceiveEventRecordsHooked(benchmark::State& state) {
  RunRecordStep(state, WithEventHook(), EventReply(16), 16);
}
BENCHMARK(BM_ReceiveEventRecordsHooked);

// One received byte frame of n bytes (the ISO 14230 worker: no hook).
void BM_ReceiveByteFrame(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  RunRecordStep(state, WorkerHooks{}, ByteFrameReply(bytes), 1);
}
BENCHMARK(BM_ReceiveByteFrame)->Arg(8)->Arg(260);

// The same with a hook (the KW1281 worker's block counter, LIN).
void BM_ReceiveByteFrameHooked(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  RunRecordStep(state, WithByteFrameHook(), ByteFrameReply(bytes), 1);
}
BENCHMARK(BM_ReceiveByteFrameHooked)->Arg(8)->Arg(260);

}  // namespace
}  // namespace vq

namespace vq {
namespace {

// The floor under every received record: one plain copy of a whole 276-byte record into the next
// slot of the ring, and the append's bookkeeping.
void BM_RingSlotCopy(benchmark::State& state) {
  ResetTrace();
  MessageRecord record{};
  record.direction = 1;
  for (auto _ : state) {
    MessageRecord& slot = BeginTraceAppend();
    const int32_t number = slot.number;
    std::memcpy(&slot, &record, sizeof record);
    slot.number = number;
    CommitTraceAppend();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
  ResetTrace();
}
BENCHMARK(BM_RingSlotCopy);

}  // namespace
}  // namespace vq
