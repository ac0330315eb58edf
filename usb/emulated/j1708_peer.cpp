// An SAE J1708 node on the UART engine in user-frame mode: a periodic message timed by the host's
// polls, and answers to parameter requests.
#include <algorithm>
#include <chrono>
#include <numeric>

#include "usb/emulated/uart_peers.h"
#include "usb/include/kline_frame_header.h"

namespace vq::emu {

namespace {

constexpr uint8_t kCommandPoll = 0xA0;
constexpr uint8_t kPidRequest = 0x00;
constexpr uint8_t kPidRoadSpeed = 84;
constexpr uint8_t kPidCoolantTemperature = 110;
constexpr uint8_t kPidEngineSpeed = 190;

uint8_t Sum(std::vector<uint8_t>::const_iterator first, std::vector<uint8_t>::const_iterator last) {
  return static_cast<uint8_t>(std::accumulate(first, last, 0u) & 0xFF);
}

// The chip's frame check as the download set it (UFRMV bit 3 on): the last byte against the
// checksum of the others in the mode UFLENCON bit 3 chose. With the check off nothing fails.
KLineChecksumCheck ChipCheck(const EmulatedBoard& board, const std::vector<uint8_t>& frame) {
  if (!ChipChecksumOn(board)) return KLineChecksumCheck::kPassed;
  const bool passes =
      frame.size() >= 2 && ChipChecksum(board, std::vector<uint8_t>(frame.begin(), frame.end() - 1)) == frame.back();
  return passes ? KLineChecksumCheck::kPassed : KLineChecksumCheck::kFailed;
}

uint32_t SteadyMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

J1708NodePeer::J1708NodePeer(Clock clock) : clock_(clock ? std::move(clock) : Clock(SteadyMs)) {}

std::vector<uint8_t> J1708NodePeer::Message(const std::vector<uint8_t>& midAndData) {
  std::vector<uint8_t> message = midAndData;
  message.push_back(static_cast<uint8_t>(0x100 - Sum(midAndData.begin(), midAndData.end())));
  return message;
}

std::vector<uint8_t> J1708NodePeer::Answer(uint8_t pid) {
  switch (pid) {
    case kPidRoadSpeed:
      return Message({kMid, kPidRoadSpeed, 0x64});  // 50 mph in 0.5 mph steps
    case kPidCoolantTemperature:
      return Message({kMid, kPidCoolantTemperature, 0xC3});  // 195 degrees F
    case kPidEngineSpeed:
      return Message({kMid, kPidEngineSpeed, 0x20, 0x1C});  // 1800 rpm in 0.25 rpm steps
    default:
      return {};
  }
}

std::vector<uint8_t> J1708NodePeer::PeriodicMessage() {
  return Message({kMid, kPidRoadSpeed, 0x64, kPidEngineSpeed, 0x20, 0x1C});
}

void J1708NodePeer::Queue(EmulatedBoard& board, const std::vector<uint8_t>& message) {
  board.QueueByteFrame(KLineHeaderWord(message.size(), kInitNone, ChipCheck(board, message)), message);
}

void J1708NodePeer::OnFrameSent(EmulatedBoard& board, uint16_t header, const std::vector<uint8_t>& bytes) {
  // The chip sends the header's byte count, never more than the packet held. A node takes only a
  // message whose last byte is the J1708 checksum, whatever the host's chip was set to add.
  const size_t count = std::min<size_t>(KLineHeaderCount(header), bytes.size());
  if (count < 2) return;
  std::vector<uint8_t> frame(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count) - 1);
  if (Message(frame).back() != bytes[count - 1]) return;
  // A request: any MID, PID 0, the requested PID.
  if (frame.size() < 3 || frame[1] != kPidRequest) return;
  const std::vector<uint8_t> answer = Answer(frame[2]);
  if (!answer.empty()) Queue(board, answer);
}

void J1708NodePeer::OnPacket(EmulatedBoard& board, const uint8_t* packet, size_t length) {
  if (length == 0 || packet[0] != kCommandPoll) return;
  const uint32_t now = clock_();
  if (sentOnce_ && now - lastSentMs_ < kPeriodMs) return;
  sentOnce_ = true;
  lastSentMs_ = now;
  Queue(board, PeriodicMessage());
}

}  // namespace vq::emu
