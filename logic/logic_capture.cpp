#include "logic/logic_capture.h"

#include <algorithm>

#include "app/console_captions.h"
#include "device/frame_layouts.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/message_box.h"

namespace vq {

const char* const kLogicBufferFullText = "Buffer is Full，Stopped！";

// Only the poll, the read and the protection flag can end a capture; the capture never queues a
// packet, so the send texts never show.
const ExitTexts kLogicExitTexts{
    "Device Error! write 2",
    "Device Error! write 2",
    "Device Error! write 2",
    "Device Error! Read 1",
    "VQ2640 K line Protection!",
};

int ReplyStampCount(const uint8_t* reply, int bytesRead) {
  if (bytesRead < 4) return 0;
  const uint16_t word = ReadLe16(reply + 2);
  if (word == 0) return 0;
  const int announced = (word >> 2) & 0x7F;
  const int held = (std::min(bytesRead, static_cast<int>(kPacketSize)) - 4) / 4;
  return std::min({announced, kMaxStampsPerReply, held});
}

bool AppendReplyStamps(LogicCapture& capture, const uint8_t* reply, int bytesRead) {
  const int n = ReplyStampCount(reply, bytesRead);
  uint32_t stamps[kMaxStampsPerReply];
  for (int i = 0; i < n; ++i) stamps[i] = ReadLe32(reply + 4 + 4 * i);
  return capture.Append(stamps, n);
}

WorkerHooks LogicWorkerHooks(LogicCapture& capture) {
  WorkerHooks hooks;
  hooks.texts = kLogicExitTexts;
  hooks.txDoneReleases = false;
  hooks.handleReply = [&capture](ExchangeLoop& loop, const ReplyPacket&) {
    if (!AppendReplyStamps(capture, g_ReplyPacket, loop.BytesRead())) {
      loop.Fail(kLogicBufferFullText);
      return false;
    }
    return true;
  };
  return hooks;
}

uint32_t LogicThreadProc(LogicCapture& capture) { return RunExchangeLoop(LogicWorkerHooks(capture)); }

bool LogicCaptureRunning() { return g_ProtocolRunning.load(std::memory_order_acquire) != 0; }

bool StartLogicCapture(LogicCapture& capture) {
  if (LogicCaptureRunning()) return false;
  if (g_DeviceConnected.load(std::memory_order_acquire) == 0) {
    ShowMessageBox(kPlugInDeviceText, "Device not Connect", kMbOk | kMbIconExclamation);
    return false;
  }
  // A worker that ended by itself may still be sending its stop packet: it goes out first.
  WaitForEndingWorker();
  capture.Clear();
  ResetProtocolEngine();
  SendStartCommand(kLogicStartMode, kEngineUart);
  if (!StartWorker(BindWorker(LogicThreadProc, capture), /*highestPriority=*/false)) {
    // No worker to send the stop packet: the engine must not keep running.
    SendStopCommand();
    return false;
  }
  return true;
}

void StopLogicCapture(EventPump& pump) { StopWorker(pump); }

}  // namespace vq
