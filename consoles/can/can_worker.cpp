#include "consoles/can/can_worker.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "device/board_ops.h"
#include "device/trace_ring.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/clock.h"

namespace vq {

CanLongTransfer g_CanLongTransfer;

const CanWorkerTexts kIso15765WorkerTexts{
    {"Device Error! write 2", "Device Error! write 2", "Device Error! write 1", "Device Error! Read 1",
     "VQ2640 K Protection!"},
    "Device Error! write wrlong buff",
    "Device Error! write FF txbuff",
};

bool QueueLongTransfer(const CanLongTransfer& transfer) {
  if (g_MultiFrameSendPending.load(std::memory_order_acquire) != 0) return false;
  g_CanLongTransfer = transfer;
  g_MultiFrameSendPending.store(1, std::memory_order_release);
  return true;
}

CanLongTransfer Iso15765LongTransfer(int messageLength, uint8_t ptype, const uint8_t* longBuffer,
                                     const CanFrameImage& firstFrame) {
  CanLongTransfer transfer;
  const int n = std::clamp(messageLength + 8, 0, 256);
  std::memcpy(transfer.buffer.data(), longBuffer, static_cast<size_t>(n));
  transfer.bufferBytes = static_cast<uint16_t>(n);
  // The bytes that follow the First Frame's own 6 - PTYPE: with an address extension the First
  // Frame carries one byte fewer, so one more is left for the consecutive frames.
  transfer.remainingCount = static_cast<uint8_t>((messageLength - (6 - ptype)) & 0xFF);
  transfer.firstFrameBlock = 0x23;
  transfer.firstFrame = firstFrame.Bytes();
  return transfer;
}

void BuildCanTransmitPacket(const CanFrameImage& frame, uint8_t* packet) {
  packet[0] = CMD_POLL;
  packet[1] = static_cast<uint8_t>((packet[1] & 0xF0) | 0x80);
  packet[2] = 0x10;
  packet[3] = 0x00;
  frame.Encode(packet + 4);
}

bool QueueCanFrame(const CanFrameImage& frame) {
  uint8_t packet[20];
  packet[1] = g_TxFramePacket[1];
  BuildCanTransmitPacket(frame, packet);
  return QueueTxPacket(packet, sizeof packet);
}

bool RunLongTransferStep(ExchangeLoop& loop, const CanWorkerTexts& texts) {
  if (g_MultiFrameSendPending.load(std::memory_order_acquire) == 0) return true;
  bool busy = false;
  if (!loop.ReadBusyBit(BusyBit{true, kRegCanLongBufferStatus, 0x01}, busy)) return false;
  if (busy) return true;  // still sending the last one: try again next pass
  const CanLongTransfer& transfer = g_CanLongTransfer;
  // The long buffer and the First Frame go out from the command buffer, which the worker owns while
  // it runs; the count goes through the register-write buffer, so its byte 3 stays what the
  // download left there.
  uint8_t* packet = g_CmdPacket;
  if (transfer.withLongBuffer) {
    const uint16_t bytes = std::min<uint16_t>(transfer.bufferBytes, static_cast<uint16_t>(transfer.buffer.size()));
    packet[0] = CMD_WRITE_DATA;
    packet[1] = kDataTargetCanLongBuffer;
    WriteLe16(packet + 2, bytes);
    std::memcpy(packet + 4, transfer.buffer.data(), bytes);
    if (!board::WritePacket(4u + bytes, packet)) {
      loop.Fail(texts.longBufferWrite);
      return false;
    }
    board::WriteRegister(0x2B, transfer.remainingCount);  // as the chip takes it; a lost write shows in the FF
  }
  packet[0] = CMD_WRITE_BLOCK;
  packet[1] = transfer.firstFrameBlock;
  packet[2] = 16;
  packet[3] = 0x00;
  std::memcpy(packet + 4, transfer.firstFrame.data(), 16);
  if (!board::WritePacket(20, packet)) {
    loop.Fail(texts.firstFrameWrite);
    return false;
  }
  MessageRecord& record = BeginTraceAppend();
  record.time = timeGetTime();
  record.direction = 0;
  record.busType = kBusCan;
  record.info = 16;
  std::memcpy(record.data, transfer.firstFrame.data(), 16);
  CommitTraceAppend();
  // Read for the last time: the console may queue the next transfer.
  g_MultiFrameSendPending.store(0, std::memory_order_release);
  return true;
}

void ClassifyCanEvent(const uint8_t* event, uint8_t& direction, uint8_t& busType) {
  direction = 1;
  busType = EventRecordKind(event) == kEventError ? kBusError : kBusCan;
}

WorkerHooks CanWorkerHooks(const CanWorkerTexts& texts) {
  WorkerHooks hooks;
  hooks.texts = texts.exits;
  hooks.beforePass = [texts](ExchangeLoop& loop) { return RunLongTransferStep(loop, texts); };
  // Every CAN packet the consoles queue is the 0xA0 transmit packet: written, then released by
  // REPLY_TX_DONE; nothing waits for a busy bit.
  hooks.isLoggedOnWrite = [](const uint8_t*) { return false; };
  hooks.busyBit = BusyBit{};
  hooks.payloadRule = ReplyPayloadRule::kEventsOnly;
  hooks.classifyEvent = ClassifyCanEvent;
  return hooks;
}

uint32_t ISO15765ThreadProc(Iso15765Console& /*console*/) { return RunExchangeLoop(CanWorkerHooks(kIso15765WorkerTexts)); }

}  // namespace vq
