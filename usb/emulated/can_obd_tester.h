// An OBD tester on the emulated CAN bus, for a chip set up as an ECU by the ECU simulator: it sends
// its requests as ISO 15765 Single Frames to the functional address (0x7DF, or 0x18DB33F1 on a
// 29-bit bus) one at a time, takes the answers from the ECU's response identifier (0x7E8 or
// 0x18DAF110), answers a First Frame with its flow control (CTS, BS 0, STmin 0, sent to the
// ECU's physical address) and puts the consecutive frames together, checking their sequence
// numbers. Its clock is the host's exchanges: it sends its next request once the bus has been
// quiet for a few of them (in fast mode: in the very exchange after the answer's last frame, a
// Single Frame or the consecutive frame that completes the message). It records every request
// with what came back.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "usb/emulated/can_engine.h"
#include "usb/emulated/request_pacing.h"

namespace vq::emu {

class CanObdTesterNode : public CanNode {
 public:
  // One request and its answer.
  struct Exchange {
    std::vector<uint8_t> request;             // data from the service byte on
    std::vector<std::vector<uint8_t>> frames;  // the 8 data bytes of each answer frame
    std::vector<uint8_t> message;             // the answer put together (Single or multi-frame)
    bool framesGood = true;                   // sequence numbers in order, lengths consistent
  };

  CanObdTesterNode(bool extended, std::vector<std::vector<uint8_t>> requests);

  // Fast mode: the next request goes out in the very exchange after the answer is complete.
  void SetFast(bool on);

  void OnStart(CanBus& bus) override;
  void OnFrame(CanBus& bus, const CanFrame& frame) override;
  void OnTick(CanBus& bus) override;

  std::vector<Exchange> Exchanges() const;
  bool Done() const;

 private:
  void Send(CanBus& bus, uint32_t id, std::vector<uint8_t> data);

  mutable std::mutex mutex_;
  const bool extended_;
  const std::vector<std::vector<uint8_t>> requests_;
  size_t next_ = 0;
  RequestPacing pacing_{8};
  size_t expected_ = 0;  // length of a multi-frame answer
  uint8_t sequence_ = 0;
  std::vector<Exchange> exchanges_;
};

// A CAN engine whose bus holds only this tester (the peer of a chip set up by the ECU simulator).
struct CanTesterBus {
  std::shared_ptr<CanEngine> engine;
  std::shared_ptr<CanObdTesterNode> tester;
};
CanTesterBus MakeCanTesterBus(bool extended, std::vector<std::vector<uint8_t>> requests);

}  // namespace vq::emu
