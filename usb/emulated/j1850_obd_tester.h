// An OBD tester on the emulated J1850 bus, for a chip set up as an ECU by the ECU simulator (its
// peer in tests). It plays the chip's side as well: a frame record the host writes into the J1850
// transmit buffer (block 6) goes on the bus with its CRC and comes back to the host as a sent
// frame (kind 2, "received" clear); the tester's own requests reach the host as received frames.
// Its clock is the host's polls: it sends its requests one at a time (functional header 68 6A F1
// on VPW, 61 6A F1 on PWM, as the mode register 0x09 says), collects the answer frames until the
// bus has been quiet for a few polls, checks their CRC and records everything.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "usb/emulated/emulated_board.h"

namespace vq::emu {

class J1850ObdTesterPeer : public BusPeer {
 public:
  struct Exchange {
    std::vector<uint8_t> request;             // data from the service byte on
    std::vector<std::vector<uint8_t>> frames;  // each answer on the wire, CRC last
    bool framesGood = true;                   // every CRC right
  };

  explicit J1850ObdTesterPeer(std::vector<std::vector<uint8_t>> requests);

  void OnFrameSent(EmulatedBoard&, uint16_t, const std::vector<uint8_t>&) override {}
  void OnPacket(EmulatedBoard& board, const uint8_t* packet, size_t length) override;

  std::vector<Exchange> Exchanges() const;
  bool Done() const;

 private:
  mutable std::mutex mutex_;
  const std::vector<std::vector<uint8_t>> requests_;
  bool started_ = false;
  bool pwm_ = false;
  size_t next_ = 0;
  bool awaiting_ = false;
  int quiet_ = 0;
  std::vector<Exchange> exchanges_;
};

}  // namespace vq::emu
