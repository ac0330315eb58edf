/*
 * Plays an OBD ECU speaking ISO 15765-2. OnFrame sorts request frames by the high nibble of the
 * PCI byte: single frames go to TakeRequest, a First Frame starts reassembly and gets a flow
 * control, and the tester's flow control releases the rest of a long answer, which OnTick paces by
 * BS and STmin. Queue holds frames back a scripted number of ticks, and mutex_ guards all state
 * because scripting calls may come from other threads.
 */
#include "usb/emulated/can_ecu_peer.h"

#include <algorithm>

namespace vq::emu {

namespace {

using namespace obd_can_ids;

constexpr uint8_t kPadding = 0x55;

// Every frame leaves with DLC 8: the single frame 03 41 0D 00 goes out as 03 41 0D 00 55 55 55 55.
CanFrame Padded(uint32_t id, bool extended, std::vector<uint8_t> bytes) {
  bytes.resize(8, kPadding);
  return extended ? CanFrame::Extended(id, bytes) : CanFrame::Standard(id, bytes);
}

}  // namespace

// It keeps no state, so tests can call it directly. For example 01 0C gives 41 0C 0C 80 (0x0C80 /
// 4 = 800 rpm), and 09 02 gives 3 + 17 = 20 bytes for a 17-character VIN.
std::vector<uint8_t> ObdEcuNode::Answer(const std::vector<uint8_t>& request, bool physical, const std::string& vin) {
  if (request.empty()) return {};
  const uint8_t mode = request[0];
  const int pid = request.size() >= 2 ? request[1] : -1;
  if (mode == 0x01 && pid >= 0) {
    switch (pid) {
      case 0x00: return {0x41, 0x00, 0x18, 0x1A, 0x80, 0x00};
      case 0x04: return {0x41, 0x04, 0x33};        // load 20 %
      case 0x05: return {0x41, 0x05, 0x7B};        // coolant 83 degC
      case 0x0C: return {0x41, 0x0C, 0x0C, 0x80};  // 800 rpm
      case 0x0D: return {0x41, 0x0D, 0x00};        // 0 km/h
      case 0x0F: return {0x41, 0x0F, 0x41};        // intake air 25 degC
      case 0x11: return {0x41, 0x11, 0x26};        // throttle 15 %
      default: break;
    }
  } else if (mode == 0x09 && pid == 0x00) {
    return {0x49, 0x00, 0x40, 0x00, 0x00, 0x00};
  } else if (mode == 0x09 && pid == 0x02) {
    std::vector<uint8_t> answer = {0x49, 0x02, 0x01};
    answer.insert(answer.end(), vin.begin(), vin.end());
    return answer;
  }
  // An unknown PID or mode, or a missing PID, gets the negative response only when asked
  // physically.
  if (!physical) return {};
  return {0x7F, mode, 0x11};
}

// A restart drops half-sent answers, half-received requests and delayed frames; the scripted
// settings and the request log carry over.
void ObdEcuNode::OnStart(CanBus& /*bus*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  txPayload_.clear();
  txWaitingFc_ = false;
  rxActive_ = false;
  pending_.clear();
}

CanFrame ObdEcuNode::Reply(bool extended, const std::vector<uint8_t>& bytes) const {
  return Padded(extended ? kResponse29 : kResponse11, extended, bytes);
}

// Without a delay the frame goes out in this call. Otherwise a request taken at tick 5 with a
// delay of 2 is due at 5 + 1 + 2 = 8, and it leaves in the OnTick that sees Ticks() reach 8.
void ObdEcuNode::Queue(CanBus& bus, const CanFrame& frame) {
  if (delay_ <= 0) {
    bus.Transmit(frame);
    return;
  }
  // The exchange that carried the request counts as the first one.
  pending_.push_back(Pending{bus.Ticks() + 1 + static_cast<uint64_t>(delay_), frame});
}

void ObdEcuNode::SendAnswer(CanBus& bus, const std::vector<uint8_t>& payload, bool extended) {
  if (payload.size() <= 7) {
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(payload.size())};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    Queue(bus, Reply(extended, bytes));
    return;
  }
  // First Frame, then consecutive frames once the tester's flow control has come.
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(0x10 | ((payload.size() >> 8) & 0x0F)),
                                static_cast<uint8_t>(payload.size() & 0xFF)};
  // The First Frame holds the 12-bit length, then six bytes. A 20-byte VIN answer starts 10 14 49
  // 02 01 and three VIN characters, and two consecutive frames carry the other 14 bytes.
  bytes.insert(bytes.end(), payload.begin(), payload.begin() + 6);
  // This replaces any long answer still being sent, and restarts the frame count that
  // DropConsecutiveFrame uses.
  txPayload_ = payload;
  txOffset_ = 6;
  txSequence_ = 1;
  txExtended_ = extended;
  txWaitingFc_ = true;
  txCfCount_ = 0;
  Queue(bus, Reply(extended, bytes));
}

void ObdEcuNode::TakeRequest(CanBus& bus, const std::vector<uint8_t>& payload, bool physical, bool extended) {
  KeepNewest(requests_, payload);
  const std::vector<uint8_t> answer = Answer(payload, physical, vin_);
  if (!answer.empty()) SendAnswer(bus, answer, extended);
}

void ObdEcuNode::OnFrame(CanBus& bus, const CanFrame& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (frame.remote || frame.dlc == 0) return;
  const bool extended = frame.extended;
  const bool functional = extended ? frame.id == kFunctional29 : frame.id == kFunctional11;
  const bool physical = extended ? frame.id == kPhysical29 : frame.id == kPhysical11;
  if (!functional && !physical) return;
  const uint8_t pci = frame.data[0];
  switch (pci >> 4) {
    case 0x0: {  // single frame
      // A PCI length larger than the frame holds is cut: PCI 07 with DLC 4 yields three bytes.
      const size_t length = std::min<size_t>(pci & 0x0F, frame.dlc - 1u);
      if (length == 0) return;
      TakeRequest(bus, std::vector<uint8_t>(frame.data.begin() + 1, frame.data.begin() + 1 + length), physical,
                  extended);
      return;
    }
    case 0x1: {  // First Frame of a request: flow control, then collect
      // A new First Frame restarts reassembly even if one was already under way.
      if (!physical || frame.dlc < 8) return;
      rxExpected_ = static_cast<size_t>((pci & 0x0F) << 8 | frame.data[1]);
      rxPayload_.assign(frame.data.begin() + 2, frame.data.begin() + 8);
      rxSequence_ = 1;
      rxActive_ = true;
      rxExtended_ = extended;
      Queue(bus, Reply(extended, {0x30, fcBlockSize_, fcStMin_}));
      return;
    }
    case 0x2: {  // consecutive frame of a request
      if (!rxActive_ || !physical) return;
      if ((pci & 0x0F) != rxSequence_) {
        rxActive_ = false;  // a sequence error drops the message
        return;
      }
      rxSequence_ = static_cast<uint8_t>((rxSequence_ + 1) & 0x0F);
      // Only the bytes still expected are taken, so the padding of the last frame stays out of the
      // request.
      const size_t n = std::min<size_t>(frame.dlc - 1u, rxExpected_ - rxPayload_.size());
      rxPayload_.insert(rxPayload_.end(), frame.data.begin() + 1, frame.data.begin() + 1 + n);
      if (rxPayload_.size() >= rxExpected_) {
        rxActive_ = false;
        TakeRequest(bus, rxPayload_, true, rxExtended_);
      } else if (fcBlockSize_ != 0 && ((rxPayload_.size() - 6) / 7) % fcBlockSize_ == 0) {
        // The First Frame brought six bytes and each consecutive frame brings seven, so (size - 6)
        // / 7 counts the frames received, and a new flow control goes out at each multiple of the
        // block size. With BS 2, two frames make the size 20 and (20 - 6) / 7 = 2. BS 0 means one
        // flow control only.
        Queue(bus, Reply(rxExtended_, {0x30, fcBlockSize_, fcStMin_}));
      }
      return;
    }
    case 0x3: {  // the tester's flow control for our answer
      if (!txWaitingFc_ || !physical) return;
      const uint8_t status = pci & 0x0F;
      if (status == 0) {
        txWaitingFc_ = false;
        // txLast_ is cleared so the first consecutive frame of the block does not wait for STmin.
        // A BS or STmin byte missing from a short frame counts as 0.
        txBlockLeft_ = frame.dlc >= 2 ? frame.data[1] : 0;
        txStMin_ = frame.dlc >= 3 ? frame.data[2] : 0;
        txLast_ = {};
      } else if (status == 2) {
        // Overflow abandons the answer. A wait status, or any other status, keeps it waiting.
        txPayload_.clear();
        txWaitingFc_ = false;
      }
      return;
    }
    default:
      return;
  }
}

void ObdEcuNode::OnTick(CanBus& bus) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (errorFrame_) {
    errorFrame_ = false;
    bus.SendErrorFrame();
  }
  // Delayed frames leave in queue order, so one that is not yet due holds back the frames behind
  // it.
  while (!pending_.empty() && pending_.front().due <= bus.Ticks()) {
    bus.Transmit(pending_.front().frame);
    pending_.pop_front();
  }
  const auto now = std::chrono::steady_clock::now();
  // With STmin 0 a whole block leaves in one tick. Otherwise at most one frame leaves a tick, and
  // only once STmin has passed since the last. STmin values above 0x7F count as 1 ms.
  while (!txPayload_.empty() && !txWaitingFc_ && txOffset_ < txPayload_.size()) {
    if (txStMin_ != 0 && txLast_ != std::chrono::steady_clock::time_point{} &&
        now - txLast_ < std::chrono::milliseconds(txStMin_ <= 0x7F ? txStMin_ : 1)) {
      break;
    }
    const size_t n = std::min<size_t>(7, txPayload_.size() - txOffset_);
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(0x20 | txSequence_)};
    bytes.insert(bytes.end(), txPayload_.begin() + static_cast<std::ptrdiff_t>(txOffset_),
                 txPayload_.begin() + static_cast<std::ptrdiff_t>(txOffset_ + n));
    txOffset_ += n;
    txSequence_ = static_cast<uint8_t>((txSequence_ + 1) & 0x0F);
    txLast_ = now;
    // A dropped frame still uses up its bytes and its sequence number, so the tester sees a gap.
    // The drop happens only once.
    if (++txCfCount_ != dropNth_) {
      bus.Transmit(Reply(txExtended_, bytes));
    } else {
      dropNth_ = 0;  // dropped once
    }
    if (txBlockLeft_ > 0 && --txBlockLeft_ == 0) txWaitingFc_ = true;
    if (txStMin_ != 0) break;
  }
  if (!txPayload_.empty() && txOffset_ >= txPayload_.size()) txPayload_.clear();
}

// The count starts at 1 for each long answer, so 0 drops nothing.
void ObdEcuNode::DropConsecutiveFrame(int nth) {
  std::lock_guard<std::mutex> lock(mutex_);
  dropNth_ = nth;
}

void ObdEcuNode::SetAnswerDelay(int exchanges) {
  std::lock_guard<std::mutex> lock(mutex_);
  delay_ = exchanges;
}

void ObdEcuNode::SendErrorFrame() {
  std::lock_guard<std::mutex> lock(mutex_);
  errorFrame_ = true;
}

void ObdEcuNode::SetFlowControl(uint8_t blockSize, uint8_t stMin) {
  std::lock_guard<std::mutex> lock(mutex_);
  fcBlockSize_ = blockSize;
  fcStMin_ = stMin;
}

void ObdEcuNode::SetVin(const std::string& vin) {
  std::lock_guard<std::mutex> lock(mutex_);
  vin_ = vin;
}

std::vector<std::vector<uint8_t>> ObdEcuNode::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::vector<std::vector<uint8_t>>(requests_.begin(), requests_.end());
}

}  // namespace vq::emu
