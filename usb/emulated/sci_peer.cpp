// An SCI node: it echoes every frame with its first byte changed, so the monitor shows an answer
// that differs from what was sent.
#include <algorithm>

#include "usb/emulated/uart_peers.h"
#include "usb/include/kline_frame_header.h"

namespace vq::emu {

void SciPeer::OnFrameSent(EmulatedBoard& board, uint16_t header, const std::vector<uint8_t>& bytes) {
  const size_t count = std::min<size_t>(KLineHeaderCount(header), bytes.size());
  if (count == 0) return;
  std::vector<uint8_t> answer(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
  answer[0] = static_cast<uint8_t>(answer[0] + 0x40);
  board.QueueByteFrame(KLineHeaderWord(answer.size()), answer);
}

}  // namespace vq::emu
