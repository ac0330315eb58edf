#include "consoles/serial/kline_frame.h"

#include "app/console_captions.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/message_box.h"

namespace vq {

bool QueueUartFrame(const std::vector<uint8_t>& frame, uint8_t initKind) {
  const std::vector<uint8_t> packet = UartFramePacket(frame, initKind);
  if (packet.size() > kPacketSize) return false;  // cannot happen for frames of at most 260 bytes
  return QueueTxPacket(packet.data(), packet.size());
}

bool MayQueueFrame(UiUpdate& update, const char* caption) {
  if (!g_ProtocolRunning.load()) {
    update.Box(kPlugInDeviceText, caption, kMbOk | kMbIconExclamation);
    return false;
  }
  return !g_SendFrameRequest.load();
}

}  // namespace vq
