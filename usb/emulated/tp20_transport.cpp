/*
 * Runs the data exchange of an open TP2.0 channel and drives the chip's TP2.0 transfer through its
 * set-up and data phases. Tp20DataLink cuts an outgoing message into frames of up to 7 bytes, each
 * carrying an opcode and a 4-bit sequence, and stops after each block or last frame until an ACK
 * comes back; it also gathers incoming data frames into length-prefixed messages. Tp20Transport
 * owns one link and a phase: a CTXB5 write starts set-up, the 0xD0 answer sends CTXB6's connection
 * frame, and 0xA1 ends set-up; a CTXB4 write sends the long buffer after the First Frame. A T1
 * deadline, checked on each tick, ends a stalled transfer with a transport error.
 */
#include "usb/emulated/tp20_transport.h"

#include <algorithm>

namespace vq::emu {

using namespace tp20;

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kFirstFrameBuffer = 0x22;    // CTXB4
constexpr uint8_t kChannelSetupBuffer = 0x23;  // CTXB5
constexpr uint8_t kConnectionBuffer = 0x24;    // CTXB6
constexpr uint8_t kAckBuffer = 0x25;           // CTXB7
constexpr uint8_t kCtrlBlock = 0x29;           // CTP20CTRL
constexpr uint8_t kRegT1 = 0x64;               // x5 ms
constexpr uint8_t kTransportError = 0x01;
// Floor for the timeout: T1 = 4 gives 20 ms, which is raised to 100 ms.
constexpr std::chrono::milliseconds kMinWait{100};

// Splits into 7-byte pieces with a shorter last piece, so 16 bytes give 7, 7 and 2; an empty input
// gives no chunks.
std::vector<std::vector<uint8_t>> Chunks(const std::vector<uint8_t>& bytes) {
  std::vector<std::vector<uint8_t>> chunks;
  for (size_t at = 0; at < bytes.size(); at += 7) {
    chunks.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(std::min(at + 7, bytes.size())));
  }
  return chunks;
}

}  // namespace

// ---- The data link ----------------------------------------------------------------------------------

void Tp20DataLink::Configure(uint32_t txId, uint8_t blockSize) {
  txId_ = txId & 0x7FF;
  // Only the low nibble counts, and 0 becomes 15, so 0x10 gives 15 and 0x13 gives 3.
  blockSize_ = static_cast<uint8_t>((blockSize & 0x0F) == 0 ? 15 : (blockSize & 0x0F));
}

void Tp20DataLink::Reset() {
  chunks_.clear();
  index_ = 0;
  sequence_ = 0;
  waitingAck_ = false;
  incoming_.clear();
}

// Replaces any pending transfer. With a block size of 15 and inBlock 1, the first block sends 14
// more frames before it waits.
void Tp20DataLink::Send(std::vector<std::vector<uint8_t>> chunks, uint8_t firstSequence, int inBlock) {
  chunks_ = std::move(chunks);
  index_ = 0;
  inBlock_ = inBlock;
  sequence_ = firstSequence & 0x0F;
  waitingAck_ = false;
}

void Tp20DataLink::SendMessage(const std::vector<uint8_t>& payload) {
  // The length goes high byte first, so a 3-byte payload becomes 00 03 and the payload: 5 bytes in
  // one chunk.
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(payload.size() >> 8), static_cast<uint8_t>(payload.size())};
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  // Starts from the link's current sequence, so consecutive messages keep counting on.
  Send(Chunks(bytes), sequence_);
}

void Tp20DataLink::OnTick(const Tp20Out& out) {
  while (!waitingAck_ && index_ < chunks_.size()) {
    const std::vector<uint8_t>& chunk = chunks_[index_];
    const bool last = index_ + 1 == chunks_.size();
    const bool blockEnd = ++inBlock_ >= blockSize_;
    // With a block size of 15 and 20 chunks, frames 1-14 get opcode 2, frame 15 gets 0 and waits,
    // and after the ACK frames 16-19 get 2 and frame 20 gets 1.
    const uint8_t op = last ? kOpLastAck : blockEnd ? kOpWaitAck : kOpMore;
    std::vector<uint8_t> data = {static_cast<uint8_t>(op << 4 | sequence_)};
    data.insert(data.end(), chunk.begin(), chunk.end());
    out(CanFrame::Standard(txId_, data));
    sequence_ = static_cast<uint8_t>((sequence_ + 1) & 0x0F);
    ++index_;
    waitingAck_ = op == kOpLastAck || op == kOpWaitAck;
    // The block count restarts so the next block, sent after the ACK, counts from zero.
    if (waitingAck_) inBlock_ = 0;
  }
  // Clearing the finished chunks makes Sending() false.
  if (index_ >= chunks_.size() && !waitingAck_) chunks_.clear(), index_ = 0;
}

std::optional<std::vector<uint8_t>> Tp20DataLink::OnFrame(const CanFrame& frame, const Tp20Out& out) {
  if (frame.extended || frame.dlc == 0) return std::nullopt;
  const uint8_t first = frame.data[0];
  // Any 0xB? byte clears the wait, whatever its sequence nibble.
  if ((first & 0xF0) == kAck) {
    waitingAck_ = false;
    return std::nullopt;
  }
  if (!IsDataFrame(frame)) return std::nullopt;
  const uint8_t op = first >> 4;
  incoming_.insert(incoming_.end(), frame.data.begin() + 1, frame.data.begin() + frame.dlc);
  if (op == kOpWaitAck || op == kOpLastAck) {
    // The ACK names the next expected sequence, so data byte 0x1A is answered with 0xBB and 0x0F
    // wraps to 0xB0.
    out(CanFrame::Standard(txId_, {static_cast<uint8_t>(kAck | ((first + 1) & 0x0F))}));
  }
  if (op != kOpLastAck && op != kOpLast) return std::nullopt;
  std::vector<uint8_t> message;
  if (incoming_.size() >= 2) {
    // The length is clamped to the bytes received; fewer than 2 bytes give an empty message.
    const size_t length = std::min<size_t>(static_cast<size_t>(incoming_[0] << 8 | incoming_[1]), incoming_.size() - 2);
    message.assign(incoming_.begin() + 2, incoming_.begin() + 2 + static_cast<std::ptrdiff_t>(length));
  }
  // Cleared after every last frame so the next message starts fresh.
  incoming_.clear();
  return message;
}

// ---- The chip's transport -------------------------------------------------------------------------------

namespace {

class Tp20Transport : public CanTransport {
 public:
  void Reset(CanChip& /*chip*/) override {
    phase_ = Phase::kIdle;
    link_.Reset();
  }

  void OnTransmitBuffer(CanChip& chip, uint8_t block, const CanFrame& frame, const std::vector<uint8_t>& buffer,
                        uint8_t count) override {
    if (block == kChannelSetupBuffer) {
      chip.Send(frame, false);  // the host logs it
      Begin(chip, Phase::kSetup);
    } else if (block == kFirstFrameBuffer) {
      chip.Send(frame, false);
      // count is clamped to the buffer, so a larger register value cannot read past it.
      const std::vector<uint8_t> bytes(buffer.begin(), buffer.begin() + std::min<size_t>(count, buffer.size()));
      link_.Configure(frame.id, BlockSize(chip));
      // Sequence numbering continues after the First Frame's (byte 0x25 gives 6), and inBlock 1
      // counts the First Frame in the first block.
      link_.Send(Chunks(bytes), static_cast<uint8_t>(frame.data[0] + 1), 1);  // the First Frame opens the block
      Begin(chip, Phase::kData);
      // With nothing after the First Frame, the transfer ends at once without an error.
      if (bytes.empty()) End(chip, false);
    }
  }

  void OnAccepted(CanChip& chip, const CanFrame& frame, int /*filter*/) override {
    if (frame.extended || frame.dlc == 0) return;
    if (phase_ == Phase::kSetup && frame.id >= 0x200 && frame.id <= 0x2FF && frame.dlc >= 6 &&
        frame.data[1] == kSetupPositive) {
      // The channel: bytes 4-5 the identifier the chip sends with from now on.
      const uint32_t tx = (frame.data[4] | frame.data[5] << 8) & 0x7FF;
      const std::vector<uint8_t> connection = chip.Block(kConnectionBuffer);
      // Without a whole CTXB6 image, the set-up fails with a transport error.
      if (connection.size() < 16) return End(chip, true);
      CanFrame request = CanFrame::FromImage(connection.data());
      request.id = tx;
      chip.Send(request, true);
      phase_ = Phase::kParameters;
      // The deadline restarts for the parameters answer.
      deadline_ = Clock::now() + Wait(chip);
      return;
    }
    if (phase_ == Phase::kParameters && frame.data[0] == kParametersResponse) return End(chip, false);
    if (phase_ != Phase::kData) {
      // Acknowledgements of received data go out with CTXB7's identifier.
      const std::vector<uint8_t> ack = chip.Block(kAckBuffer);
      // Outside the data phase, each frame refreshes the ACK identifier from CTXB7, so received
      // data is acknowledged with it.
      if (ack.size() >= 16) link_.Configure(CanFrame::FromImage(ack.data()).id, BlockSize(chip));
    }
    const bool waiting = link_.WaitingAck();
    link_.OnFrame(frame, Out(chip));
    if (phase_ == Phase::kData) {
      // An ACK that ends a block's wait restarts T1 for the next block.
      if (waiting && !link_.WaitingAck()) deadline_ = Clock::now() + Wait(chip);
      if (!link_.Sending()) End(chip, false);
    }
  }

  void OnTick(CanChip& chip) override {
    if (phase_ == Phase::kIdle) return;
    if (phase_ == Phase::kData) {
      const bool waiting = link_.WaitingAck();
      link_.OnTick(Out(chip));
      // A finished send ends the transfer before any timeout check.
      if (!link_.Sending()) return End(chip, false);
      if (!waiting && link_.WaitingAck()) deadline_ = Clock::now() + Wait(chip);
      // While frames still go out without a pending ACK, the deadline is not enforced.
      if (!link_.WaitingAck()) return;
    }
    if (Clock::now() >= deadline_) End(chip, true);
  }

  bool TransferRunning() const override { return phase_ != Phase::kIdle; }

 private:
  enum class Phase { kIdle, kSetup, kParameters, kData };

  static Tp20Out Out(CanChip& chip) {
    // Captures the chip by reference, so the function must not outlive the call. Frames the chip
    // sends by itself pass true; frames the host wrote pass false.
    return [&chip](const CanFrame& f) { chip.Send(f, true); };
  }
  static uint8_t BlockSize(const CanChip& chip) {
    const std::vector<uint8_t> ctrl = chip.Block(kCtrlBlock);
    // The raw nibble can be 0; Configure turns that into 15.
    return ctrl.size() >= 2 ? static_cast<uint8_t>(ctrl[1] & 0x0F) : 15;
  }
  static std::chrono::milliseconds Wait(const CanChip& chip) {
    // Register value 40 gives 200 ms; 10 gives 50 ms, which is raised to 100 ms.
    return std::max(kMinWait, std::chrono::milliseconds(5 * chip.Register(kRegT1)));
  }
  void Begin(CanChip& chip, Phase phase) {
    phase_ = phase;
    deadline_ = Clock::now() + Wait(chip);
    // The busy flag stays set from Begin until End clears it.
    chip.SetLongTransferBusy(true);
  }
  void End(CanChip& chip, bool failed) {
    // The error is reported before the phase returns to idle.
    if (failed) chip.ReportError(0x00, kTransportError);
    phase_ = Phase::kIdle;
    chip.SetLongTransferBusy(false);
  }

  Phase phase_ = Phase::kIdle;
  Tp20DataLink link_;
  Clock::time_point deadline_{};
};

}  // namespace

std::shared_ptr<CanTransport> MakeTp20Transport() { return std::make_shared<Tp20Transport>(); }

}  // namespace vq::emu
