// An ISO 9141-2 ECU for the UART engine's user-frame mode: the host's frames are the user's bytes,
// with or without a checksum byte as the download set the chip.
#include <algorithm>

#include "usb/emulated/uart_peers.h"
#include "usb/include/kline_frame_header.h"

namespace vq::emu {

namespace {

constexpr uint8_t kResponseOffset = 0x40;
constexpr uint8_t kNegativeResponse = 0x7F;
constexpr uint8_t kServiceNotSupported = 0x11;
constexpr uint8_t kServiceCurrentData = 0x01;
constexpr uint8_t kServiceTesterPresent = 0x3E;

}  // namespace

std::vector<uint8_t> Iso9141EcuPeer::PidValue(uint8_t pid) {
  switch (pid) {
    case 0x00: return {0xBE, 0x1F, 0xB8, 0x13};  // PIDs supported 01-20
    case 0x05: return {0x7B};                    // coolant 83 degrees C
    case 0x0C: return {0x1A, 0xF8};              // 1726 rpm
    case 0x0D: return {0x32};                    // 50 km/h
    default: return {};
  }
}

std::vector<uint8_t> Iso9141EcuPeer::AnswerRequest(const std::vector<uint8_t>& request) {
  if (request.size() < 4 || request[0] != 0x68 || request[1] != 0x6A || request[2] != 0xF1) return {};
  const uint8_t service = request[3];
  std::vector<uint8_t> answer{0x48, 0x6B, kEcuAddress};
  if (service == kServiceCurrentData) {
    if (request.size() < 5) return {};
    const uint8_t pid = request[4];
    const std::vector<uint8_t> value = PidValue(pid);
    if (value.empty()) return {};
    answer.push_back(static_cast<uint8_t>(service + kResponseOffset));
    answer.push_back(pid);
    answer.insert(answer.end(), value.begin(), value.end());
  } else if (service == kServiceTesterPresent) {
    answer.push_back(static_cast<uint8_t>(service + kResponseOffset));
  } else {
    answer.insert(answer.end(), {kNegativeResponse, service, kServiceNotSupported});
  }
  return answer;
}

void Iso9141EcuPeer::OnFrameSent(EmulatedBoard& board, uint16_t header, const std::vector<uint8_t>& bytes) {
  if (KLineHeaderInitKind(header) == kInitSlow) {
    QueueSlowInitReport(board, 0x08, 0x08);
  }
  const size_t count = std::min<size_t>(KLineHeaderCount(header), bytes.size());
  std::vector<uint8_t> request(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
  const bool withChecksum = ChipChecksumOn(board);
  if (withChecksum) {
    if (request.empty()) return;
    const uint8_t checksum = request.back();
    request.pop_back();
    if (ChipChecksum(board, request) != checksum) return;
  }
  std::vector<uint8_t> answer = AnswerRequest(request);
  if (answer.empty()) return;
  // Closed with the checksum the chip checks for, the answer passes that check.
  if (withChecksum) answer.push_back(ChipChecksum(board, answer));
  board.QueueByteFrame(KLineHeaderWord(answer.size()), answer);
}

}  // namespace vq::emu
