#include "usb/emulated/mode_peers.h"

#include <utility>

namespace vq::emu {

namespace {
constexpr uint8_t kStartCommand = 0xB1;
}

ModePeers::ModePeers(Factory fallback) : fallback_(std::move(fallback)), active_(fallback_ ? fallback_() : nullptr) {}

void ModePeers::Add(Matcher matches, Factory make) { rules_.push_back(Rule{std::move(matches), std::move(make)}); }

void ModePeers::OnFrameSent(EmulatedBoard& board, uint16_t header, const std::vector<uint8_t>& bytes) {
  if (active_) active_->OnFrameSent(board, header, bytes);
}

void ModePeers::OnImageSent(EmulatedBoard& board, uint8_t flags, const EventRecord& image) {
  if (active_) active_->OnImageSent(board, flags, image);
}

void ModePeers::OnRawBytesSent(EmulatedBoard& board, const std::vector<uint8_t>& bytes) {
  if (active_) active_->OnRawBytesSent(board, bytes);
}

void ModePeers::OnPacket(EmulatedBoard& board, const uint8_t* packet, size_t length) {
  if (length >= 3 && packet[0] == kStartCommand) {
    const uint8_t mode = packet[1];
    const uint8_t family = packet[2];
    std::shared_ptr<BusPeer> chosen;
    for (const Rule& rule : rules_) {
      if (rule.matches(mode, family)) {
        chosen = rule.make();
        break;
      }
    }
    active_ = chosen ? std::move(chosen) : (fallback_ ? fallback_() : nullptr);
  }
  if (active_) active_->OnPacket(board, packet, length);
}

ModePeers::Matcher StartedAs(uint8_t family, uint8_t mode) {
  return [family, mode](uint8_t m, uint8_t f) { return f == family && m == mode; };
}

ModePeers::Matcher StartedInFamily(uint8_t family) {
  return [family](uint8_t, uint8_t f) { return f == family; };
}

}  // namespace vq::emu
