/*
 * Routes every bus callback to one active peer, choosing a new one at each start packet. OnPacket
 * records register writes in download_ between start packets. At a start packet it tries the rules
 * in order and builds the peer with the first match's factory, or else the fallback's. It then
 * clears the record and forwards the start packet itself, so the new peer sees its own start.
 */
#include "usb/emulated/mode_peers.h"

#include <utility>

namespace vq::emu {

namespace {
constexpr uint8_t kStartCommand = 0xB1;
constexpr uint8_t kWriteRegister = 0x52;
}

// fallback_ is declared before active_, so it is already set here. An empty fallback leaves
// active_ null, and then every callback does nothing.
ModePeers::ModePeers(Factory fallback) : fallback_(std::move(fallback)), active_(fallback_ ? fallback_() : nullptr) {}

void ModePeers::Add(Matcher matches, Factory make) {
  AddForDownload(
      [matches = std::move(matches)](uint8_t mode, uint8_t family, const StartDownload&, const EmulatedBoard&) {
        return matches(mode, family);
      },
      std::move(make));
}

void ModePeers::AddForDownload(DownloadMatcher matches, Factory make) {
  rules_.push_back(Rule{std::move(matches), std::move(make)});
}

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
  // A write packet is [0x52, register, value]. A later write to the same register replaces the
  // earlier value.
  if (length >= 3 && packet[0] == kWriteRegister) download_.registers[packet[1]] = packet[2];
  if (length >= 3 && packet[0] == kStartCommand) {
    const uint8_t mode = packet[1];
    const uint8_t family = packet[2];
    std::shared_ptr<BusPeer> chosen;
    for (const Rule& rule : rules_) {
      if (rule.matches(mode, family, download_, board)) {
        chosen = rule.make();
        break;
      }
    }
    // Cleared after matching, so each rule sees only the writes made since the previous start
    // packet.
    download_ = StartDownload{};
    // A rule whose factory returns null also falls back.
    active_ = chosen ? std::move(chosen) : (fallback_ ? fallback_() : nullptr);
  }
  // Runs after the switch, so the start packet and register writes reach the newly chosen peer as
  // well.
  if (active_) active_->OnPacket(board, packet, length);
}

// Takes family first, while the Matcher it returns takes mode first.
ModePeers::Matcher StartedAs(uint8_t family, uint8_t mode) {
  return [family, mode](uint8_t m, uint8_t f) { return f == family && m == mode; };
}

ModePeers::Matcher StartedInFamily(uint8_t family) {
  return [family](uint8_t, uint8_t f) { return f == family; };
}

ModePeers::DownloadMatcher StartedAfterWrite(uint8_t family, uint8_t reg, uint8_t value) {
  return [family, reg, value](uint8_t, uint8_t f, const StartDownload& download, const EmulatedBoard&) {
    return f == family && download.Wrote(reg, value);
  };
}

}  // namespace vq::emu
