// The peer a board has on its bus depends on how the host started the chip: a start packet
// [0xB1, mode, family] puts a K-line ECU, a CAN node, a J1850 node or a tester on the bus. ModePeers
// (the default set of default_peers.h is one) forwards everything to the peer chosen at the last
// start packet (a new one is made at every start, so each run begins from the peer's initial
// state). Where two set-ups end in the same start packet, a rule can also look at the download the
// host sent since the previous start packet and at the board's registers and blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "usb/emulated/emulated_board.h"

namespace vq::emu {

// The register writes ('R') the host sent since the previous start packet: the chip's set-up.
struct StartDownload {
  std::map<uint8_t, uint8_t> registers;  // the last value written to each register
  bool Wrote(uint8_t reg, uint8_t value) const {
    auto it = registers.find(reg);
    return it != registers.end() && it->second == value;
  }
};

class ModePeers : public BusPeer {
 public:
  using Matcher = std::function<bool(uint8_t mode, uint8_t family)>;
  using DownloadMatcher =
      std::function<bool(uint8_t mode, uint8_t family, const StartDownload& download, const EmulatedBoard& board)>;
  using Factory = PeerFactory;

  // `fallback` serves before any start packet and after one that no rule matches.
  explicit ModePeers(Factory fallback);

  // Rules are tried in the order they were added; the first that matches chooses the peer.
  void Add(Matcher matches, Factory make);
  // A rule that also sees the download before the start packet and the board as it stands then.
  void AddForDownload(DownloadMatcher matches, Factory make);

  // The peer chosen now (the fallback's before any start).
  std::shared_ptr<BusPeer> Active() const { return active_; }

  void OnFrameSent(EmulatedBoard& board, uint16_t header, const std::vector<uint8_t>& bytes) override;
  void OnImageSent(EmulatedBoard& board, uint8_t flags, const EventRecord& image) override;
  void OnRawBytesSent(EmulatedBoard& board, const std::vector<uint8_t>& bytes) override;
  void OnPacket(EmulatedBoard& board, const uint8_t* packet, size_t length) override;

 private:
  struct Rule {
    DownloadMatcher matches;
    Factory make;
  };
  Factory fallback_;
  std::vector<Rule> rules_;
  std::shared_ptr<BusPeer> active_;
  StartDownload download_;
};

// Matches a start packet of one engine family (1 CAN, 2 UART engine, 4 J1850) and one mode byte.
ModePeers::Matcher StartedAs(uint8_t family, uint8_t mode);
// Matches every start packet of one engine family.
ModePeers::Matcher StartedInFamily(uint8_t family);
// Matches a start packet of one engine family whose download wrote `value` to register `reg`.
ModePeers::DownloadMatcher StartedAfterWrite(uint8_t family, uint8_t reg, uint8_t value);

}  // namespace vq::emu
