// An OBD tester on the K-line, for a board whose chip runs as an ECU (start packet [0xB1, 0xC3 or
// 0xC1, 0x02]): the peer of the ECU simulator. Its clock is the host's polls. At the first poll it
// initialises the link as the chip was set up for (block 0x2E): 5-baud address 0x33, which the chip
// answers with the sync byte and the key bytes of the block, or the fast-init wake-up followed by
// StartCommunication. The chip reports the completed initialisation to the host as a received frame
// of initialisation kind 7. Then the tester sends its requests one at a time (mode 01 PID 0C and
// 0D, mode 09 PID 02 and one request no ECU knows), collects the frames the host answers with
// until the line has been quiet for a few polls (in fast mode: until the answer's last frame),
// checks each frame's header and checksum, and records everything for tests to assert.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "usb/emulated/emulated_board.h"
#include "usb/emulated/request_pacing.h"

namespace vq::emu {

class ObdTesterPeer : public BusPeer {
 public:
  enum class Link { kNone, kIso9141, kIso14230Slow, kIso14230Fast };

  // One request and what came back for it.
  struct Exchange {
    std::vector<uint8_t> request;             // the data from the service byte on
    std::vector<std::vector<uint8_t>> frames;  // each answer frame, checksum included
    bool framesGood = true;                   // every frame's header and checksum as expected
  };

  // The requests the tester sends by default (data only: header and checksum are added).
  static std::vector<std::vector<uint8_t>> DefaultRequests();
  explicit ObdTesterPeer(std::vector<std::vector<uint8_t>> requests = DefaultRequests());
  // The tester of the program's emulated board: the default requests, starting over after each
  // time-out (SetRepeatAfterRearm).
  static std::shared_ptr<BusPeer> MakeRepeating();

  void OnFrameSent(EmulatedBoard& board, uint16_t header, const std::vector<uint8_t>& bytes) override;
  void OnPacket(EmulatedBoard& board, const uint8_t* packet, size_t length) override;

  // Polls without an answer frame after which a request counts as answered.
  void SetQuietPolls(int polls);
  // Fast mode: the answer to exchange i (in the order of Exchanges(), StartCommunication first
  // after a fast initialisation) holds framesPerAnswer[i] frames, and the next request goes out
  // in the very poll after its last frame is on the bus.
  void SetFast(std::vector<size_t> framesPerAnswer);
  // When on, the tester starts over (initialisation, then its requests) each time the host writes
  // the mode byte to register 0x2C after the link timed out: a bus that never stops (the program's
  // emulated board). Off by default, so a test sees one round.
  void SetRepeatAfterRearm(bool on);

  Link LinkKind() const;
  bool Initialised() const;
  std::vector<uint8_t> KeyBytes() const;  // 5-baud: the key bytes the chip answered with
  std::vector<Exchange> Exchanges() const;
  bool Done() const;  // every request sent and answered (or left unanswered)

  // A request frame as this tester sends it on a link.
  static std::vector<uint8_t> RequestFrame(Link link, const std::vector<uint8_t>& data);

 private:
  void Tick(EmulatedBoard& board);
  void SendNext(EmulatedBoard& board);

  mutable std::mutex mutex_;
  std::vector<std::vector<uint8_t>> requests_;
  Link link_ = Link::kNone;
  bool started_ = false;
  bool initialised_ = false;
  bool repeat_ = false;
  uint8_t mode_ = 0;
  size_t next_ = 0;
  RequestPacing pacing_{8};
  std::vector<size_t> answerFrames_;  // fast mode: frames of each exchange's answer
  std::vector<uint8_t> keyBytes_;
  std::vector<Exchange> exchanges_;
};

}  // namespace vq::emu
