// The raw UART test's loopback: transmit wired to receive, so every byte sent comes back.
#include "usb/emulated/uart_peers.h"
#include "usb/include/kline_frame_header.h"

namespace vq::emu {

void UartLoopbackPeer::OnRawBytesSent(EmulatedBoard& board, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return;
  board.QueueByteFrame(KLineHeaderWord(bytes.size()), bytes);
}

}  // namespace vq::emu
