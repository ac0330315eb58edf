// The default bus peer: a small K-line ECU behind the UART engine. It answers a 5-baud
// initialisation with the chip's slow-initialisation report, StartCommunication (0x81) with its
// key bytes, and every other well-formed ISO 14230 request with a positive response that echoes
// the request's parameters.
#include "usb/emulated/kline_peer.h"

#include <algorithm>
#include <numeric>

namespace vq::emu {

namespace {

constexpr uint8_t kStartCommunication = 0x81;
constexpr uint8_t kPositiveResponseOffset = 0x40;
constexpr uint16_t kChecksumGood = 0x0800;  // KLineFrameHeader bit 11
constexpr uint8_t kInitSlowKind = 2;
constexpr uint8_t kCarbRequestFormat = 0x68;
constexpr uint8_t kCarbResponseFormat = 0x48;

uint8_t Checksum(const std::vector<uint8_t>& bytes) {
  return static_cast<uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u) & 0xFF);
}

}  // namespace

std::vector<uint8_t> KLineEcuPeer::SlowInitReply() {
  // error 0, byte 1 unused, BRG 239 little-endian, byte 4 unused, key bytes 08 08
  return {0x00, 0x00, 0xEF, 0x00, 0x00, 0x08, 0x08};
}

// A request: format byte (bits 7-6 address mode: 0 none, 1 CARB, 2 physical, 3 functional;
// bits 5-0 the data length, 0 when an additional length byte follows the addresses), target and
// source unless the mode is 0, the data (service identifier first) and the checksum (byte sum).
// A CARB header carries no length: the data runs up to the checksum.
std::vector<uint8_t> KLineEcuPeer::AnswerRequest(const std::vector<uint8_t>& request) {
  const size_t n = request.size();
  if (n < 2) return {};
  const size_t checksumAt = n - 1;
  std::vector<uint8_t> covered(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(checksumAt));
  if (Checksum(covered) != request[checksumAt]) return {};

  const uint8_t format = request[0];
  const uint8_t mode = format >> 6;
  size_t pos = 1;
  uint8_t target = 0;
  uint8_t source = 0;
  if (mode != 0) {
    if (pos + 2 > checksumAt) return {};
    target = request[1];
    source = request[2];
    pos = 3;
  }
  bool lengthByte = false;
  size_t length = 0;
  if (mode == 1) {
    length = checksumAt - pos;
  } else {
    length = format & 0x3F;
    if (length == 0) {
      if (pos >= checksumAt) return {};
      lengthByte = true;
      length = request[pos++];
    }
    if (pos + length != checksumAt) return {};
  }
  if (length == 0) return {};

  std::vector<uint8_t> data;
  if (request[pos] == kStartCommunication) {
    data = {0xC1, 0xEF, 0x8F};  // positive response, key bytes EF 8F
  } else {
    data.assign(request.begin() + static_cast<std::ptrdiff_t>(pos),
                request.begin() + static_cast<std::ptrdiff_t>(pos + length));
    data[0] = static_cast<uint8_t>(data[0] + kPositiveResponseOffset);
  }

  std::vector<uint8_t> answer;
  if (mode == 1) {
    answer.push_back(format == kCarbRequestFormat ? kCarbResponseFormat : format);
  } else if (lengthByte || data.size() > 0x3F) {
    answer.push_back(static_cast<uint8_t>(format & 0xC0));
  } else {
    answer.push_back(static_cast<uint8_t>((format & 0xC0) | data.size()));
  }
  if (mode != 0) {
    answer.push_back(source);
    answer.push_back(target);
  }
  if (mode != 1 && (lengthByte || data.size() > 0x3F)) answer.push_back(static_cast<uint8_t>(data.size()));
  answer.insert(answer.end(), data.begin(), data.end());
  answer.push_back(Checksum(answer));
  return answer;
}

void KLineEcuPeer::OnFrameSent(EmulatedBoard& board, uint16_t header, const std::vector<uint8_t>& bytes) {
  const uint8_t initKind = (header >> 12) & 0x7;
  if (initKind == kInitSlowKind) {
    std::vector<uint8_t> report = SlowInitReply();
    board.QueueByteFrame(static_cast<uint16_t>((kInitSlowKind << 12) | report.size()), report);
  }
  // The chip sends the frame's byte count from the header, never more than the packet held.
  size_t count = std::min<size_t>(header & 0x1FF, bytes.size());
  if (count == 0) return;
  std::vector<uint8_t> request(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
  std::vector<uint8_t> answer = AnswerRequest(request);
  if (answer.empty()) return;
  board.QueueByteFrame(static_cast<uint16_t>(kChecksumGood | answer.size()), answer);
}

}  // namespace vq::emu
