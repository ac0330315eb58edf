// VW TP2.0 on the emulated CAN bus: the data exchange of an open channel (data frames with an
// opcode nibble and a sequence number, blocks acknowledged with 0xB0 | next sequence), shared by
// the chip's TP2.0 transport (PTYPE 3) and the emulated TP2.0 ECU.
//
// Data frame byte 0: opcode in bits 7-4 (0 wait for ACK, more follow; 1 last, ACK expected; 2 more
// follow, no ACK; 3 last, no ACK), sequence in bits 3-0. A message begins with its length in two
// bytes (high first).
//
// The chip's transport, as the emulated board runs it:
//   - the Channel Setup frame written into CTXB5 (T 0x23) goes out (the host logs it) and register
//     0x2A bit 0 is set; the answer 0x200 + destination with opcode 0xD0 gives the channel's
//     identifiers (bytes 2-3: the one the chip receives, bytes 4-5: the one it sends), then the
//     Connection Setup frame of CTXB6 (T 0x24) goes out on the channel; the channel-parameter
//     answer (0xA1) ends the set-up;
//   - the First Frame written into CTXB4 (T 0x22) goes out and the next register-0x2B bytes of the
//     long buffer follow, 7 a frame, sequence numbers after the First Frame's; every block of BSIZ
//     frames (CTP20CTRL byte 1 bits 0-3, T 0x29; 0 means 15) and the last frame wait for the
//     receiver's ACK;
//   - a received data frame that expects an ACK is acknowledged with the identifier of CTXB7
//     (T 0x25);
//   - no answer or ACK within T1 (register 0x64, x5 ms; at least 100 ms) ends the transfer with a
//     transport error report.
// The chip reports every frame it sends by itself (Connection Setup, data after the First Frame,
// ACKs) as event records.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "usb/emulated/can_engine.h"

namespace vq::emu {

namespace tp20 {
constexpr uint8_t kOpWaitAck = 0x0;
constexpr uint8_t kOpLastAck = 0x1;
constexpr uint8_t kOpMore = 0x2;
constexpr uint8_t kOpLast = 0x3;
constexpr uint8_t kAck = 0xB0;
constexpr uint8_t kParameters = 0xA0;
constexpr uint8_t kParametersResponse = 0xA1;
constexpr uint8_t kChannelTest = 0xA3;
constexpr uint8_t kDisconnect = 0xA8;
constexpr uint8_t kSetupRequest = 0xC0;
constexpr uint8_t kSetupPositive = 0xD0;
inline bool IsDataFrame(const CanFrame& f) { return !f.extended && f.dlc >= 1 && (f.data[0] >> 4) <= kOpLast; }
}  // namespace tp20

using Tp20Out = std::function<void(const CanFrame&)>;

// One side of an open channel's data exchange.
class Tp20DataLink {
 public:
  // The identifier its frames go out with, and the frames of a block (1-15; 0 means 15).
  void Configure(uint32_t txId, uint8_t blockSize);
  void Reset();
  // Sends `chunks` (at most 7 bytes each) as data frames from sequence `firstSequence`, one block
  // per host exchange (OnTick); `inBlock` frames of the first block went out already (a First
  // Frame the host wrote).
  void Send(std::vector<std::vector<uint8_t>> chunks, uint8_t firstSequence, int inBlock = 0);
  // A whole message: its length (two bytes) and payload, from the link's own next sequence.
  void SendMessage(const std::vector<uint8_t>& payload);
  void OnTick(const Tp20Out& out);
  // A frame from the other side: an ACK for what it sends, or data for what it receives. Returns
  // a message once its last frame is in (payload without the length bytes).
  std::optional<std::vector<uint8_t>> OnFrame(const CanFrame& frame, const Tp20Out& out);
  bool Sending() const { return index_ < chunks_.size() || waitingAck_; }
  bool WaitingAck() const { return waitingAck_; }

 private:
  uint32_t txId_ = 0;
  uint8_t blockSize_ = 15;
  std::vector<std::vector<uint8_t>> chunks_;
  size_t index_ = 0;
  uint8_t sequence_ = 0;
  int inBlock_ = 0;
  bool waitingAck_ = false;
  std::vector<uint8_t> incoming_;
};

// The chip's TP2.0 transport (PTYPE 3).
std::shared_ptr<CanTransport> MakeTp20Transport();

}  // namespace vq::emu
