#include "consoles/serial/kline_worker.h"

#include "device/frame_layouts.h"

namespace vq {

std::atomic<uint8_t> g_FastInitLowTime{0};
std::atomic<uint8_t> g_FastInitHighTime{0};
std::atomic<uint8_t> g_SlowInitAddress{0};
std::atomic<uint8_t> g_KW1281BlockCounter{0};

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

RecordAction UpdateKW1281BlockCounter(ExchangeLoop&, MessageRecord&, const ReplyPacket& reply) {
  // Only a frame whose byte 1 was really received says anything about the block counter.
  if (reply.frameBytes >= 2) {
    g_KW1281BlockCounter.store(static_cast<uint8_t>(reply.payload[1] + 1), std::memory_order_relaxed);
  }
  return RecordAction::kAppend;
}

}  // namespace

uint32_t ISO14230ThreadProc(Iso14230Console& /*console*/) {
  return RunExchangeLoop(KLineHooks(kISO14230ExitTexts));
}

uint32_t KLineThreadProc(ConsoleLogic& /*console*/) {
  WorkerHooks hooks = KLineHooks(kDeviceExitTexts);
  hooks.onByteFrame = UpdateKW1281BlockCounter;
  return RunExchangeLoop(hooks);
}

}  // namespace vq
