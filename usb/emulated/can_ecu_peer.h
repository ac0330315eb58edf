// An OBD ECU on the emulated CAN bus (500 kbit/s). It answers requests to 0x7DF (functional) and
// 0x7E0 (physical) from 0x7E8, and to 0x18DB33F1 / 0x18DA10F1 from 0x18DAF110, with ISO 15765-2
// framing (frames padded to 8 bytes with 0x55):
//   01 00           -> 41 00 18 1A 80 00 (PIDs 04 05 0C 0D 0F 11 supported)
//   01 04/05/0C/0D/0F/11 -> load, coolant temperature, engine speed, vehicle speed, intake air
//                      temperature, throttle position (fixed values)
//   09 00           -> 49 00 40 00 00 00 (PID 02 supported)
//   09 02           -> 49 02 01 and the 17 characters of the VIN, as a First Frame, then, after
//                      the tester's flow control (its BS and STmin honoured), consecutive frames
//   anything else   -> 7F <mode> 11 when asked physically; nothing when asked functionally.
// A multi-frame request (First Frame to its physical address) gets its flow control (BS 8,
// STmin 0 unless scripted) and, once every consecutive frame has come in sequence, the answer
// to the whole message; a sequence error drops the message.
// Tests script it: drop one of its consecutive frames, answer late (in host exchanges), send an
// error frame, change its flow control or its VIN. Scripting is safe from any thread.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "usb/emulated/can_engine.h"

namespace vq::emu {

// The OBD identifiers on CAN, 11-bit and 29-bit: a tester's functional and physical requests and
// the ECU's answers.
namespace obd_can_ids {
constexpr uint32_t kFunctional11 = 0x7DF;
constexpr uint32_t kPhysical11 = 0x7E0;
constexpr uint32_t kResponse11 = 0x7E8;
constexpr uint32_t kFunctional29 = 0x18DB33F1;
constexpr uint32_t kPhysical29 = 0x18DA10F1;
constexpr uint32_t kResponse29 = 0x18DAF110;
}  // namespace obd_can_ids

class ObdEcuNode : public CanNode {
 public:
  static constexpr uint32_t kBitRate = 500000;
  static constexpr const char* kDefaultVin = "WVQ2640EMU0000001";

  uint32_t BitRate() const override { return kBitRate; }
  void OnStart(CanBus& bus) override;
  void OnFrame(CanBus& bus, const CanFrame& frame) override;
  void OnTick(CanBus& bus) override;

  // ---- Scripting ------------------------------------------------------------------------
  // The nth consecutive frame (1 = the first) of the next multi-frame answer is not sent.
  void DropConsecutiveFrame(int nth);
  // Every answer (and flow control) goes out this many host exchanges late.
  void SetAnswerDelay(int exchanges);
  // An error frame at the next host exchange.
  void SendErrorFrame();
  // The flow control it sends for a multi-frame request.
  void SetFlowControl(uint8_t blockSize, uint8_t stMin);
  void SetVin(const std::string& vin);
  // The answer payload (without transport bytes) to one request payload; empty: no answer.
  static std::vector<uint8_t> Answer(const std::vector<uint8_t>& request, bool physical, const std::string& vin);
  // Whole request messages it took (single frames and reassembled multi-frame ones): the newest
  // kPacketLogWindow.
  std::vector<std::vector<uint8_t>> Requests() const;

 private:
  struct Pending {
    uint64_t due;
    CanFrame frame;
  };
  void Queue(CanBus& bus, const CanFrame& frame);
  void SendAnswer(CanBus& bus, const std::vector<uint8_t>& payload, bool extended);
  void TakeRequest(CanBus& bus, const std::vector<uint8_t>& payload, bool physical, bool extended);
  CanFrame Reply(bool extended, const std::vector<uint8_t>& bytes) const;

  mutable std::mutex mutex_;
  // Scripted.
  int dropNth_ = 0;
  int delay_ = 0;
  bool errorFrame_ = false;
  uint8_t fcBlockSize_ = 8;
  uint8_t fcStMin_ = 0;
  std::string vin_ = kDefaultVin;
  // Sending a multi-frame answer.
  std::vector<uint8_t> txPayload_;
  size_t txOffset_ = 0;
  uint8_t txSequence_ = 1;
  bool txExtended_ = false;
  bool txWaitingFc_ = false;
  int txBlockLeft_ = 0;
  uint8_t txStMin_ = 0;
  int txCfCount_ = 0;
  std::chrono::steady_clock::time_point txLast_{};
  // Receiving a multi-frame request.
  std::vector<uint8_t> rxPayload_;
  size_t rxExpected_ = 0;
  uint8_t rxSequence_ = 1;
  bool rxActive_ = false;
  bool rxExtended_ = false;
  std::deque<Pending> pending_;
  std::deque<std::vector<uint8_t>> requests_;  // the newest kPacketLogWindow
};

}  // namespace vq::emu
