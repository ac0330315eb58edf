// The default bus peer: a small K-line ECU behind the UART engine. It answers a 5-baud
// initialisation with the chip's slow-initialisation report, StartCommunication (0x81) with its
// key bytes, mode 01 with the values of the PIDs it knows, and every other well-formed ISO 14230
// request to one of its addresses with a positive response.
#include "usb/emulated/kline_peer.h"

#include <algorithm>
#include <numeric>

#include "usb/include/kline_frame_header.h"

namespace vq::emu {

namespace {

constexpr uint8_t kStartCommunication = 0x81;
constexpr uint8_t kCurrentData = 0x01;
constexpr uint8_t kPositiveResponseOffset = 0x40;
constexpr uint8_t kModeNoAddress = 0;
constexpr uint8_t kModeCarb = 1;
constexpr uint8_t kModePhysical = 2;
constexpr uint8_t kModeFunctional = 3;
constexpr uint8_t kMaxLengthInFormat = 0x3F;

uint8_t Checksum(const std::vector<uint8_t>& bytes) {
  return static_cast<uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u) & 0xFF);
}

// The answer's data to a request's data (service identifier first); empty: no answer.
std::vector<uint8_t> ServiceAnswer(const std::vector<uint8_t>& request) {
  const uint8_t service = request[0];
  if (service == kStartCommunication) return {0xC1, 0xEF, 0x8F};  // positive response, key bytes EF 8F
  if (service == kCurrentData) {
    if (request.size() < 2) return {};
    const std::vector<uint8_t> value = Iso9141EcuPeer::PidValue(request[1]);
    if (value.empty()) return {};
    std::vector<uint8_t> answer{static_cast<uint8_t>(service + kPositiveResponseOffset), request[1]};
    answer.insert(answer.end(), value.begin(), value.end());
    return answer;
  }
  std::vector<uint8_t> answer = request;
  answer[0] = static_cast<uint8_t>(service + kPositiveResponseOffset);
  return answer;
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
  if (mode == kModeCarb) {
    std::vector<uint8_t> answer = Iso9141EcuPeer::AnswerRequest(covered);
    if (answer.empty()) return {};
    answer.push_back(Checksum(answer));
    return answer;
  }
  size_t pos = 1;
  uint8_t tester = 0;
  if (mode != kModeNoAddress) {
    if (pos + 2 > checksumAt) return {};
    const uint8_t target = request[1];
    if (target != (mode == kModeFunctional ? kFunctionalAddress : kPhysicalAddress)) return {};
    tester = request[2];
    pos = 3;
  }
  bool lengthByte = false;
  size_t length = format & kMaxLengthInFormat;
  if (length == 0) {
    if (pos >= checksumAt) return {};
    lengthByte = true;
    length = request[pos++];
  }
  if (length == 0 || pos + length != checksumAt) return {};

  const std::vector<uint8_t> data = ServiceAnswer(std::vector<uint8_t>(
      request.begin() + static_cast<std::ptrdiff_t>(pos), request.begin() + static_cast<std::ptrdiff_t>(pos + length)));
  if (data.empty()) return {};

  const bool answerLengthByte = lengthByte || data.size() > kMaxLengthInFormat;
  const uint8_t addressBits = mode == kModeNoAddress ? 0x00 : static_cast<uint8_t>(kModePhysical << 6);
  std::vector<uint8_t> answer;
  answer.push_back(answerLengthByte ? addressBits : static_cast<uint8_t>(addressBits | data.size()));
  if (mode != kModeNoAddress) {
    answer.push_back(tester);
    answer.push_back(kPhysicalAddress);
  }
  if (answerLengthByte) answer.push_back(static_cast<uint8_t>(data.size()));
  answer.insert(answer.end(), data.begin(), data.end());
  answer.push_back(Checksum(answer));
  return answer;
}

void KLineEcuPeer::OnFrameSent(EmulatedBoard& board, uint16_t header, const std::vector<uint8_t>& bytes) {
  if (KLineHeaderInitKind(header) == kInitSlow) {
    const std::vector<uint8_t> report = SlowInitReply();
    board.QueueByteFrame(KLineHeaderWord(report.size(), kInitSlow), report);
  }
  // The chip sends the frame's byte count from the header, never more than the packet held.
  const size_t count = std::min<size_t>(KLineHeaderCount(header), bytes.size());
  if (count == 0) return;
  std::vector<uint8_t> request(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
  std::vector<uint8_t> answer = AnswerRequest(request);
  if (answer.empty()) return;
  // The ECU's checksum is right, so the chip's check passes.
  board.QueueByteFrame(KLineHeaderWord(answer.size()), answer);
}

}  // namespace vq::emu
