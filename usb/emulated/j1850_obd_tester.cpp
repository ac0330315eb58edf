/*
 * Plays an OBD tester and the chip's J1850 engine at once, driven by the host's packets under one
 * mutex, which the test thread also takes. A start command (0xB1) arms the tester only when its
 * third byte is 4, and it reads PWM or VPW from the mode register. A write to block 6 becomes a
 * wire frame: it is reported as sent at the next poll and, while an answer is awaited, added to
 * the latest exchange. A poll (0xA0) flushes those reports and, when the pacing allows, appends
 * the next request as a received frame.
 */
#include "usb/emulated/j1850_obd_tester.h"

#include <algorithm>

#include "usb/emulated/j1850_engine.h"
#include "usb/include/j1850_crc.h"

namespace vq::emu {

namespace {

constexpr uint8_t kWriteBlock = 0x54;
constexpr uint8_t kTransmitBlock = 6;
constexpr uint8_t kModeRegister = 0x09;  // bit 7: PWM

}  // namespace

J1850ObdTesterPeer::J1850ObdTesterPeer(std::vector<std::vector<uint8_t>> requests) : requests_(std::move(requests)) {}

void J1850ObdTesterPeer::SetFast(std::vector<size_t> framesPerAnswer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answerFrames_ = std::move(framesPerAnswer);
  pacing_.SetFast(true);
}

void J1850ObdTesterPeer::OnPacket(EmulatedBoard& board, const uint8_t* packet, size_t length) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Every start command sets the state afresh, so a start for another family disarms the tester.
  if (length >= 3 && packet[0] == 0xB1) {
    started_ = packet[2] == 0x04;
    pwm_ = (board.Register(kModeRegister) & 0x80) != 0;
    return;
  }
  if (!started_) return;
  if (length >= 20 && packet[0] == kWriteBlock && packet[1] == kTransmitBlock) {
    // The chip sends the frame record with its CRC and reports it as sent.
    EventRecord image{};
    // Packet bytes 4-19 are the 16-byte record image. The length check above keeps this read
    // inside the packet.
    std::copy(packet + 4, packet + 20, image.begin());
    const std::vector<uint8_t> wire = J1850Engine::WireFrame(image);
    if (wire.empty()) return;
    onBus_.push_back(J1850Engine(board).SentReport(image, wire, {}));
    // Frames sent while no answer is awaited are reported but belong to no exchange.
    if (pacing_.Awaiting() && !exchanges_.empty()) {
      Exchange& exchange = exchanges_.back();
      exchange.framesGood = exchange.framesGood && J1850Crc(wire.data(), wire.size() - 1) == wire.back();
      exchange.frames.push_back(wire);
      const size_t at = exchanges_.size() - 1;
      // The argument is true only in fast mode, once this exchange holds the expected number of
      // frames. Without SetFast the list is empty and the argument stays false.
      pacing_.Frame(at < answerFrames_.size() && exchange.frames.size() >= answerFrames_[at]);
    }
    return;
  }
  if (length < 1 || packet[0] != 0xA0) return;
  // Moving out and clearing leaves onBus_ empty for the next batch. The host's frames come first
  // in the reply, then the request.
  std::vector<EventRecord> report = std::move(onBus_);
  onBus_.clear();
  if (pacing_.Poll() && next_ < requests_.size()) report.push_back(SendNext(J1850Engine(board)));
  board.QueueEventRecords(report);
}

EventRecord J1850ObdTesterPeer::SendNext(const J1850Engine& engine) {
  const std::vector<uint8_t>& request = requests_[next_++];
  std::vector<uint8_t> wire;
  wire.reserve(request.size() + 4);
  wire.push_back(pwm_ ? 0x61 : 0x68);  // priority 3, functional; target 0x6A, source 0xF1
  wire.push_back(0x6A);
  wire.push_back(0xF1);
  wire.insert(wire.end(), request.begin(), request.end());
  wire.push_back(J1850Crc(wire.data(), wire.size()));
  // The exchange is recorded before any answer arrives, so the frames that follow are appended to
  // exchanges_.back().
  exchanges_.push_back({request, {}, true});
  pacing_.Sent();
  // The chip passes it up with the in-frame response it gives this header.
  return engine.ReceivedRecord(wire);
}

std::vector<J1850ObdTesterPeer::Exchange> J1850ObdTesterPeer::Exchanges() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return exchanges_;
}

bool J1850ObdTesterPeer::Done() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return started_ && next_ >= requests_.size() && !pacing_.Awaiting();
}

}  // namespace vq::emu
