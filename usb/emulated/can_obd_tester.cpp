/*
 * Runs an OBD tester on the emulated CAN bus. OnTick sends the next request as a Single Frame to
 * the functional identifier when pacing_ allows. OnFrame builds the answer into the newest
 * Exchange, from frames on the response identifier only. pacing_ is told when a request goes out
 * and about each frame of the answer; it decides when the next request may go and whether answer
 * frames are still awaited. Every member takes mutex_, so the engine's callbacks and the Exchanges
 * and Done queries see consistent state.
 */
#include "usb/emulated/can_obd_tester.h"

#include <algorithm>

#include "usb/emulated/can_ecu_peer.h"

namespace vq::emu {

namespace {

using namespace obd_can_ids;

}  // namespace

CanObdTesterNode::CanObdTesterNode(bool extended, std::vector<std::vector<uint8_t>> requests)
    : extended_(extended), requests_(std::move(requests)) {}

void CanObdTesterNode::SetFast(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  pacing_.SetFast(on);
}

void CanObdTesterNode::Send(CanBus& bus, uint32_t id, std::vector<uint8_t> data) {
  // Every frame is padded with 0x00 to 8 bytes, so both the Single Frame and the three-byte flow
  // control go out as full frames.
  data.resize(8, 0x00);
  bus.Transmit(extended_ ? CanFrame::Extended(id, data) : CanFrame::Standard(id, data));
}

void CanObdTesterNode::OnStart(CanBus&) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Each engine start runs the whole request list again from the first request and forgets earlier
  // exchanges.
  next_ = 0;
  pacing_.Abandon();
  exchanges_.clear();
}

void CanObdTesterNode::OnTick(CanBus& bus) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!pacing_.Poll() || next_ >= requests_.size()) return;
  const std::vector<uint8_t>& request = requests_[next_++];
  // The PCI byte holds the request length in its low nibble; for example, request {0x01, 0x0C} is
  // sent as {0x02, 0x01, 0x0C}.
  std::vector<uint8_t> single = {static_cast<uint8_t>(request.size() & 0x0F)};
  single.insert(single.end(), request.begin(), request.end());
  exchanges_.push_back({request, {}, {}, true});
  pacing_.Sent();
  // Cleared so that a Consecutive Frame arriving before this answer's First Frame marks the
  // exchange bad.
  expected_ = 0;
  Send(bus, extended_ ? kFunctional29 : kFunctional11, single);
}

void CanObdTesterNode::OnFrame(CanBus& bus, const CanFrame& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (frame.id != (extended_ ? kResponse29 : kResponse11) || frame.extended != extended_ || !pacing_.Awaiting() ||
      exchanges_.empty()) {
    return;
  }
  Exchange& exchange = exchanges_.back();
  // A dlc above 8 is clamped, so the copy never reads past the frame's 8 data bytes.
  const std::vector<uint8_t> data(frame.data.begin(), frame.data.begin() + std::min<uint8_t>(frame.dlc, 8));
  exchange.frames.push_back(data);
  if (data.empty()) {
    exchange.framesGood = false;
    pacing_.Frame(false);
    return;
  }
  const uint8_t pci = data[0];
  bool complete = false;
  switch (pci >> 4) {
    case 0: {  // Single Frame
      const size_t length = pci & 0x0F;
      // The exchange is marked bad if the stated length exceeds the bytes received, or if part of
      // a message was already collected; the message is still taken, cut to what arrived.
      if (length + 1 > data.size() || !exchange.message.empty()) exchange.framesGood = false;
      exchange.message.assign(data.begin() + 1, data.begin() + static_cast<std::ptrdiff_t>(std::min(length + 1, data.size())));
      complete = true;
      break;
    }
    case 1: {  // First Frame: flow control, then the consecutive frames
      if (data.size() < 8) {
        exchange.framesGood = false;
        break;
      }
      // The 12-bit length comes from the PCI low nibble and byte 1; for example, 0x10 0x14 means
      // 20 bytes, 6 of them in this frame.
      expected_ = static_cast<size_t>((pci & 0x0F) << 8 | data[1]);
      exchange.message.assign(data.begin() + 2, data.end());
      sequence_ = 1;
      // Continue to send, with block size 0 (no further flow control) and STmin 0.
      Send(bus, extended_ ? kPhysical29 : kPhysical11, {0x30, 0x00, 0x00});
      break;
    }
    case 2: {  // Consecutive Frame
      if ((pci & 0x0F) != (sequence_ & 0x0F) || expected_ == 0) exchange.framesGood = false;
      ++sequence_;
      // Stops at expected_, so the last frame's padding is dropped; for example, 20 bytes arrive
      // as 6 + 7 + 7.
      for (size_t i = 1; i < data.size() && exchange.message.size() < expected_; ++i) {
        exchange.message.push_back(data[i]);
      }
      complete = expected_ != 0 && exchange.message.size() >= expected_;
      break;
    }
    default:
      exchange.framesGood = false;
  }
  pacing_.Frame(complete);
}

std::vector<CanObdTesterNode::Exchange> CanObdTesterNode::Exchanges() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return exchanges_;
}

bool CanObdTesterNode::Done() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Done only after every request has been sent and no answer is still awaited.
  return next_ >= requests_.size() && !pacing_.Awaiting();
}

CanTesterBus MakeCanTesterBus(bool extended, std::vector<std::vector<uint8_t>> requests) {
  CanTesterBus bus;
  bus.engine = std::make_shared<CanEngine>();
  bus.tester = std::make_shared<CanObdTesterNode>(extended, std::move(requests));
  bus.engine->AddNode(bus.tester);
  return bus;
}

}  // namespace vq::emu
