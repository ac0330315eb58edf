/*
 * Emulates an ECU on CAN that answers TP 2.0 channel set-up and diagnostic requests. OnFrame
 * answers set-up requests on 0x200, and parameter, channel-test and disconnect frames, directly.
 * It passes every other frame on kListenId to link_, which reassembles requests. link_ also sends
 * acknowledgements and answer frames through the callback from OutTo. OnTick lets link_ send
 * frames it still holds, and Answer maps each complete request to its response. mutex_ guards all
 * state.
 */
#include "usb/emulated/tp20_ecu_node.h"

namespace vq::emu {

using namespace tp20;

namespace {

constexpr uint32_t kSetupId = 0x200;
constexpr uint8_t kBlockSize = 15;

Tp20Out OutTo(CanBus& bus) {
  return [&bus](const CanFrame& f) { bus.Transmit(f); };
}

}  // namespace

// 1A 9B gives 5A 9B and the identification text. 10 xx gives 50 xx, and 3E gives 7E. Anything else
// gives the negative answer 7F service 11. An empty request gets an empty answer, which is never
// sent.
std::vector<uint8_t> Tp20EcuNode::Answer(const std::vector<uint8_t>& request) {
  if (request.empty()) return {};
  const uint8_t service = request[0];
  if (service == 0x1A && request.size() >= 2 && request[1] == 0x9B) {
    std::vector<uint8_t> answer = {0x5A, 0x9B};
    const std::string text = kIdentification;
    answer.insert(answer.end(), text.begin(), text.end());
    return answer;
  }
  if (service == 0x10 && request.size() >= 2) return {0x50, request[1]};
  if (service == 0x3E) return {0x7E};
  return {0x7F, service, 0x11};
}

void Tp20EcuNode::OnStart(CanBus& /*bus*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  link_.Reset();
  link_.Configure(kSendId, kBlockSize);
  open_ = false;
}

void Tp20EcuNode::OnFrame(CanBus& bus, const CanFrame& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (frame.extended || frame.dlc == 0) return;
  if (frame.id == kSetupId && frame.dlc >= 2 && frame.data[0] == kAddress && frame.data[1] == kSetupRequest) {
    // The answer goes to ID 0x200 plus kAddress. The link is reset so that each new channel starts
    // with no leftover transfer.
    bus.Transmit(CanFrame::Standard(kSetupId + kAddress, {0x00, kSetupPositive, 0x00, 0x03, 0x2E, 0x03, 0x01}));
    link_.Reset();
    link_.Configure(kSendId, kBlockSize);
    open_ = true;
    return;
  }
  if (frame.id != kListenId) return;
  // The dlc check above guarantees data[0] exists.
  switch (frame.data[0]) {
    case kParameters:
    case kChannelTest:
      bus.Transmit(CanFrame::Standard(kSendId, {kParametersResponse, 0x0F, 0x8A, 0xFF, 0x4A, 0xFF}));
      return;
    case kDisconnect:
      bus.Transmit(CanFrame::Standard(kSendId, {kDisconnect}));
      open_ = false;
      return;
    default:
      break;
  }
  // The link returns a request only once a whole message has arrived. Every complete request is
  // recorded before it is answered.
  if (const auto request = link_.OnFrame(frame, OutTo(bus))) {
    requests_.push_back(*request);
    const std::vector<uint8_t> answer = Answer(*request);
    if (!answer.empty()) link_.SendMessage(answer);
  }
}

void Tp20EcuNode::OnTick(CanBus& bus) {
  std::lock_guard<std::mutex> lock(mutex_);
  link_.OnTick(OutTo(bus));
}

std::vector<std::vector<uint8_t>> Tp20EcuNode::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

bool Tp20EcuNode::ChannelOpen() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}

}  // namespace vq::emu
