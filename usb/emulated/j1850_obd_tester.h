// An OBD tester on the emulated J1850 bus, for a chip set up as an ECU by the ECU simulator (its
// peer in tests). It plays the chip's side as well: a frame record the host writes into the J1850
// transmit buffer (block 6) goes on the bus with its CRC and comes back to the host as a sent
// frame (kind 2, "received" clear); the tester's own requests reach the host as received frames,
// with the in-frame response the chip gives their header as the host set it up (J1850Engine: with
// the simulator's set-up a PWM request 61 6A F1 gets the ID buffer's node address, a VPW request
// 68 6A F1, K set, none). The header filter is not applied: the simulator sets it up entry by
// entry, which the board keeps apart from the engine's tables.
// Its clock is the host's polls: it sends its requests one at a time (functional header 68 6A F1
// on VPW, 61 6A F1 on PWM, as the mode register 0x09 says), collects the answer frames until the
// bus has been quiet for a few polls (in fast mode: until the answer's last frame), checks their
// CRC and records everything. The chip reports what went on the bus since the previous poll in
// that poll's reply: the frames the host sent, then a request the tester sent right after them.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "usb/emulated/emulated_board.h"
#include "usb/emulated/j1850_engine.h"
#include "usb/emulated/request_pacing.h"

namespace vq::emu {

class J1850ObdTesterPeer : public BusPeer {
 public:
  struct Exchange {
    std::vector<uint8_t> request;             // data from the service byte on
    std::vector<std::vector<uint8_t>> frames;  // each answer on the wire, CRC last
    bool framesGood = true;                   // every CRC right
  };

  explicit J1850ObdTesterPeer(std::vector<std::vector<uint8_t>> requests);

  // Fast mode: the answer to request i holds framesPerAnswer[i] frames, and the next request goes
  // out in the very poll after its last frame is on the bus.
  void SetFast(std::vector<size_t> framesPerAnswer);

  void OnFrameSent(EmulatedBoard&, uint16_t, const std::vector<uint8_t>&) override {}
  void OnPacket(EmulatedBoard& board, const uint8_t* packet, size_t length) override;

  std::vector<Exchange> Exchanges() const;
  bool Done() const;

 private:
  // The next request as the chip reports it received (lock held).
  EventRecord SendNext(const J1850Engine& engine);

  mutable std::mutex mutex_;
  const std::vector<std::vector<uint8_t>> requests_;
  bool started_ = false;
  bool pwm_ = false;
  size_t next_ = 0;
  RequestPacing pacing_{8};
  std::vector<size_t> answerFrames_;  // fast mode: frames of each request's answer
  std::vector<EventRecord> onBus_;    // reported at the next poll
  std::vector<Exchange> exchanges_;
};

}  // namespace vq::emu
