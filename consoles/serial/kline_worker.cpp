#include "consoles/serial/kline_worker.h"

#include "device/frame_layouts.h"
#include "device/trace_ring.h"

namespace vq {

std::atomic<uint8_t> g_FastInitLowTime{0};
std::atomic<uint8_t> g_FastInitHighTime{0};
std::atomic<uint8_t> g_SlowInitAddress{0};
std::atomic<uint8_t> g_KW1281BlockCounter{0};
std::atomic<int> g_KW1281LinkUp{0};

const ExitTexts kISO14230ExitTexts{
    "Device error! write RD",
    "Device error! write 2",
    "Device error! write 1",
    "Device error! Read 1",
    "VQ2640 K Line overload!",
};

void FillKLineSentRecord(const uint8_t* packet, MessageRecord& record) {
  FillUartFrameSentRecord(packet, record);
  const KLineFrameHeader header{record.info};
  if (header.InitKind() == kInitSlow) {
    record.slowInitAddress = g_SlowInitAddress.load(std::memory_order_relaxed);
  } else if (header.InitKind() == kInitFast) {
    record.fastInitLow = g_FastInitLowTime.load(std::memory_order_relaxed);
    record.fastInitHigh = g_FastInitHighTime.load(std::memory_order_relaxed);
  }
}

namespace {

// The hooks every K-line worker starts from.
WorkerHooks KLineHooks(const ExitTexts& texts) {
  WorkerHooks hooks;
  hooks.texts = texts;
  hooks.fillSentRecord = FillKLineSentRecord;
  return hooks;
}

// The KW1281 block counter and link, from the received frame itself (not from its display).
RecordAction UpdateKW1281State(ExchangeLoop&, MessageRecord& record, const ReplyPacket& reply) {
  // Only a frame whose byte 1 was really received says anything about the block counter.
  if (reply.frameBytes >= 2) {
    g_KW1281BlockCounter.store(static_cast<uint8_t>(reply.payload[1] + 1), std::memory_order_relaxed);
  }
  if (reply.frameBytes >= 1 && IsSlowInitSuccess(record)) g_KW1281LinkUp.store(1);
  return RecordAction::kAppend;
}

}  // namespace

uint32_t ISO14230ThreadProc(Iso14230Console& /*console*/) {
  return RunExchangeLoop(KLineHooks(kISO14230ExitTexts));
}

uint32_t KLineThreadProc(ConsoleLogic& /*console*/) {
  WorkerHooks hooks = KLineHooks(kDeviceExitTexts);
  hooks.onByteFrame = UpdateKW1281State;
  return RunExchangeLoop(hooks);
}

}  // namespace vq
