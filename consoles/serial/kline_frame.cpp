#include "consoles/serial/kline_frame.h"

#include "device/usb_link.h"
#include "device/worker.h"

namespace vq {

bool QueueUartFrame(const std::vector<uint8_t>& frame, uint8_t initKind) {
  const std::vector<uint8_t> packet = UartFramePacket(frame, initKind);
  if (packet.size() > kPacketSize) return false;  // cannot happen for frames of at most 260 bytes
  return QueueTxPacket(packet.data(), packet.size());
}

}  // namespace vq
