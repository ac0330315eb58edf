/*
 * Implements the J1939 transport state machines used by both the emulated node and the chip.
 * J1939Sender runs one outgoing BAM or RTS/CTS transfer. J1939Receiver collects incoming RTS and
 * BAM transfers, answering an RTS with CTS frames and an EndOfMsgAck. Neither holds a bus: each
 * call is given an output callback, so the node and the chip can route frames differently. The
 * chip's transport wraps one of each. A TP.CM written to CTXB4 starts the sender, accepted frames
 * feed the sender and then the receiver, and ticks pace BAM data and time-outs. The chip's busy
 * flag and error report are settled after each step.
 */
#include "usb/emulated/j1939_transport.h"

#include <algorithm>

namespace vq::emu {

using namespace j1939;

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t kTimeoutReason = 3;      // Abort reason: a time-out
constexpr uint8_t kTransportError = 0x01;  // CINTF1 bit of an ended transfer
constexpr uint8_t kTpCmBuffer = 0x22;      // CTXB4
constexpr uint8_t kTpDtBuffer = 0x23;      // CTXB5
constexpr uint8_t kCts0Buffer = 0x24;      // CTXB6
constexpr uint8_t kCtrlBlock = 0x34;       // CJ1939CTRL
// T3 in units of 5 ms: a value of 250 gives 1250 ms.
constexpr uint8_t kRegT3 = 0x69;           // x5 ms

// A PGN goes on the wire as three bytes, lowest first.
std::vector<uint8_t> PgnBytes(uint32_t pgn) {
  return {static_cast<uint8_t>(pgn), static_cast<uint8_t>(pgn >> 8), static_cast<uint8_t>(pgn >> 16)};
}

// Builds the 8-byte TP.CM payload: the control byte, four bytes, then the PGN.
std::vector<uint8_t> ConnectionBytes(uint8_t control, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint32_t pgn) {
  std::vector<uint8_t> bytes = {control, b1, b2, b3, b4};
  const std::vector<uint8_t> p = PgnBytes(pgn);
  bytes.insert(bytes.end(), p.begin(), p.end());
  return bytes;
}

}  // namespace

// ---- Sender ---------------------------------------------------------------------------------------

void J1939Sender::Begin(const CanFrame& cm, uint32_t dtId, std::vector<uint8_t> bytes, uint8_t packets,
                        std::chrono::milliseconds t3, const J1939Out& out) {
  // Begin overwrites the state of a running transfer without aborting it.
  cm_ = cm;
  bam_ = cm.data[0] == kBam;
  dtId_ = dtId;
  bytes_ = std::move(bytes);
  packets_ = packets;
  nextBam_ = 1;
  waitingAck_ = false;
  packetsSent_ = 0;
  failed_ = false;
  t3_ = t3;
  deadline_ = Clock::now() + t3_;
  out(cm_);
  // With zero packets the CM still goes out, but the transfer never becomes active.
  active_ = packets_ > 0;
}

void J1939Sender::SendPacket(uint8_t sequence, const J1939Out& out) {
  std::vector<uint8_t> data(8, 0xFF);
  data[0] = sequence;
  // Sequences start at 1, and packet n carries bytes 7(n-1) to 7n-1. For 18 bytes, packet 3
  // carries bytes 14-17 followed by three 0xFF.
  const size_t from = static_cast<size_t>(sequence - 1) * 7;
  for (size_t i = 0; i < 7 && from + i < bytes_.size(); ++i) data[1 + i] = bytes_[from + i];
  out(CanFrame::Extended(dtId_, data));
  ++packetsSent_;
}

void J1939Sender::Fail(const J1939Out& out, uint8_t reason) {
  // The abort goes to the connection's destination from its source at the CM's priority, naming
  // the PGN from CM bytes 5-7.
  out(CanFrame::Extended(CanId(Priority(cm_), kPfTpCm, Ps(cm_), Sa(cm_)),
                         ConnectionBytes(kAbort, reason, 0xFF, 0xFF, 0xFF, Pgn3(cm_.data.data() + 5))));
  active_ = false;
  failed_ = true;
}

void J1939Sender::OnFrame(const CanFrame& frame, const J1939Out& out) {
  if (!active_ || bam_ || !frame.extended || frame.dlc < 3) return;
  // Only the destination's connection frames to us count.
  if (Pf(frame) != kPfTpCm || Ps(frame) != Sa(cm_) || Sa(frame) != Ps(cm_)) return;
  switch (frame.data[0]) {
    case kCts: {
      const int count = frame.data[1];
      const int next = frame.data[2];
      deadline_ = Clock::now() + t3_;
      // A zero-count CTS only refreshes the deadline.
      if (count == 0) return;  // hold: the next CTS says when
      // A CTS asking for more packets than exist is cut at the last one. With 3 packets, a count
      // of 8 and a next of 2, packets 2 and 3 go out and waitingAck_ becomes true.
      const int last = std::min(next + count - 1, static_cast<int>(packets_));
      for (int sequence = std::max(next, 1); sequence <= last; ++sequence) SendPacket(static_cast<uint8_t>(sequence), out);
      waitingAck_ = last >= packets_;
      return;
    }
    case kEndOfMsgAck:
      // An EndOfMsgAck ends the transfer whether or not every packet was sent.
      active_ = false;
      return;
    case kAbort:
      active_ = false;
      failed_ = true;
      return;
    default:
      return;
  }
}

void J1939Sender::OnTick(const J1939Out& out) {
  if (!active_) return;
  if (bam_) {
    // A BAM sends one packet per tick, so the tick rate sets its spacing.
    SendPacket(static_cast<uint8_t>(nextBam_++), out);
    if (nextBam_ > packets_) active_ = false;
    return;
  }
  // A T3 of zero disables the time-out. A BAM never times out, because it returns above.
  if (t3_.count() > 0 && Clock::now() >= deadline_) Fail(out, kTimeoutReason);
}

// ---- Receiver -------------------------------------------------------------------------------------

void J1939Receiver::Configure(uint8_t own, uint8_t ctsPriority, uint8_t blockPackets) {
  own_ = own;
  priority_ = ctsPriority;
  blockPackets_ = blockPackets;
}

void J1939Receiver::Reset() {
  rts_.reset();
  bam_.reset();
  completed_.clear();
}

CanFrame J1939Receiver::ConnectionFrame(uint8_t destination, std::vector<uint8_t> bytes) const {
  return CanFrame::Extended(CanId(priority_, kPfTpCm, destination, own_), bytes);
}

void J1939Receiver::SendCts(Session& s, const J1939Out& out) {
  const int remaining = s.packets - s.received;
  // A block size of 0 allows every remaining packet, up to 255, the most a CTS count byte holds.
  // With 20 packets, a block of 8 and 16 received, the count is 4.
  const int count = blockPackets_ != 0 ? std::min<int>(blockPackets_, remaining) : std::min(remaining, 255);
  // blockEnd tells OnFrame after which packet the next CTS is due.
  s.blockEnd = static_cast<uint8_t>(s.received + count);
  out(ConnectionFrame(s.message.source, ConnectionBytes(kCts, static_cast<uint8_t>(count),
                                                       static_cast<uint8_t>(s.received + 1), 0xFF, 0xFF, s.message.pgn)));
}

void J1939Receiver::OnFrame(const CanFrame& frame, const J1939Out& out) {
  // TP.CM and TP.DT frames always carry 8 bytes, so shorter frames are dropped.
  if (!frame.extended || frame.dlc < 8) return;
  const uint8_t pf = Pf(frame);
  if (pf == kPfTpCm) {
    const uint8_t control = frame.data[0];
    const bool toUs = Ps(frame) == own_;
    // An RTS must be addressed to this node and a BAM must be global. A new one replaces any
    // session of the same kind that is already running.
    if ((control == kRts && toUs) || (control == kBam && Ps(frame) == kGlobal)) {
      Session s;
      s.message.pgn = Pgn3(frame.data.data() + 5);
      s.message.source = Sa(frame);
      s.message.destination = Ps(frame);
      s.size = static_cast<uint16_t>(frame.data[1] | frame.data[2] << 8);
      s.packets = frame.data[3];
      // The buffer holds whole packets, padded with 0xFF, and is cut to the announced size at the
      // end.
      s.message.data.assign(static_cast<size_t>(s.packets) * 7, 0xFF);
      s.bam = control == kBam;
      if (s.bam) {
        bam_ = s;
      } else {
        rts_ = s;
        SendCts(*rts_, out);
      }
    } else if (control == kAbort && toUs && rts_ && Sa(frame) == rts_->message.source) {
      rts_.reset();
    }
    return;
  }
  if (pf != kPfTpDt) return;
  std::optional<Session>* slot = nullptr;
  // A TP.DT addressed to this node belongs to the RTS session and a global one to the BAM session.
  // In both cases the source must match.
  if (Ps(frame) == own_ && rts_ && Sa(frame) == rts_->message.source) slot = &rts_;
  if (Ps(frame) == kGlobal && bam_ && Sa(frame) == bam_->message.source) slot = &bam_;
  if (slot == nullptr) return;
  Session& s = **slot;
  const uint8_t sequence = frame.data[0];
  // Duplicates and gaps are dropped and never buffered, so the sender has to resend from the
  // expected sequence.
  if (sequence != s.received + 1 || sequence > s.packets) return;  // out of order: wait for a repeat
  std::copy(frame.data.begin() + 1, frame.data.end(), s.message.data.begin() + (sequence - 1) * 7);
  s.received = sequence;
  if (s.received == s.packets) {
    // The data are cut to the announced size, but never grown beyond what the packets held.
    s.message.data.resize(std::min<size_t>(s.size, s.message.data.size()));
    if (!s.bam) {
      // The EndOfMsgAck echoes the size, the packet count and the PGN.
      out(ConnectionFrame(s.message.source, ConnectionBytes(kEndOfMsgAck, static_cast<uint8_t>(s.size),
                                                           static_cast<uint8_t>(s.size >> 8), s.packets, 0xFF,
                                                           s.message.pgn)));
    }
    completed_.push_back(std::move(s.message));
    // The slot is reset only after its message has been moved, which frees it for a new
    // connection.
    slot->reset();
  } else if (!s.bam && s.received == s.blockEnd) {
    SendCts(s, out);
  }
}

std::vector<J1939Message> J1939Receiver::TakeCompleted() {
  std::vector<J1939Message> done;
  // Swapping hands over the completed messages and leaves the list empty.
  done.swap(completed_);
  return done;
}

// ---- The chip's transport -----------------------------------------------------------------------------

namespace {

class J1939Transport : public CanTransport {
 public:
  // A reset drops any transfer silently, without an abort frame.
  void Reset(CanChip& /*chip*/) override {
    sender_ = J1939Sender();
    receiver_.Reset();
  }

  void OnTransmitBuffer(CanChip& chip, uint8_t block, const CanFrame& cm, const std::vector<uint8_t>& buffer,
                        uint8_t count) override {
    // Only a write to CTXB4 starts a transfer.
    if (block != kTpCmBuffer) return;
    // The size comes from CM bytes 1-2. The buffer supplies at most that many bytes.
    const uint16_t size = static_cast<uint16_t>(cm.data[1] | cm.data[2] << 8);
    std::vector<uint8_t> bytes(buffer.begin(), buffer.begin() + std::min<size_t>(size, buffer.size()));
    const std::vector<uint8_t> dt = chip.Block(kTpDtBuffer);
    // CTXB5's priority and source; the destination is always the connection's (a BAM's data go to
    // everyone even when CTXB5 still holds the address of an earlier RTS).
    const CanFrame dtTemplate = dt.size() >= 16 ? CanFrame::FromImage(dt.data()) : CanFrame::Extended(CanId(7, kPfTpDt, 0, Sa(cm)), {});
    const uint32_t dtId = CanId(Priority(dtTemplate), kPfTpDt, Ps(cm), Sa(dtTemplate));
    // Busy is set before Begin. Settle clears it straight away when the transfer never becomes
    // active.
    chip.SetLongTransferBusy(true);
    failureReported_ = false;
    sender_.Begin(cm, dtId, std::move(bytes), count, std::chrono::milliseconds(5 * chip.Register(kRegT3)), Out(chip));
    Settle(chip);
  }

  void OnAccepted(CanChip& chip, const CanFrame& frame, int /*filter*/) override {
    sender_.OnFrame(frame, Out(chip));
    Settle(chip);
    // CTXB6 and BSIZE are read again before each frame reaches the receiver, so the values the
    // host set most recently apply.
    Configure(chip);
    receiver_.OnFrame(frame, Out(chip));
    // The completed messages are discarded.
    receiver_.TakeCompleted();  // the host has every frame already
  }

  void OnTick(CanChip& chip) override {
    sender_.OnTick(Out(chip));
    Settle(chip);
  }

  bool TransferRunning() const override { return sender_.Active(); }

 private:
  // The host logs the TP.CM frame it wrote; the chip reports every other frame it sends.
  static J1939Out Out(CanChip& chip) {
    return [&chip](const CanFrame& f) {
      // The chip's own RTS or BAM is sent without a report. CTS, TP.DT, acknowledgement and abort
      // frames are reported.
      const bool ownConnection = Pf(f) == kPfTpCm && (f.data[0] == kRts || f.data[0] == kBam);
      chip.Send(f, !ownConnection);
    };
  }

  void Settle(CanChip& chip) {
    if (sender_.Active()) return;
    // A failure is reported once per transfer. The next Begin clears the mark.
    if (sender_.Failed() && !failureReported_) {
      chip.ReportError(0x00, kTransportError);
      failureReported_ = true;
    }
    // Busy stays cleared while no transfer runs.
    chip.SetLongTransferBusy(false);
  }

  // The chip's address and CTS priority are CTXB6's; BSIZE limits the packets of one CTS.
  void Configure(CanChip& chip) {
    const std::vector<uint8_t> cts = chip.Block(kCts0Buffer);
    const std::vector<uint8_t> ctrl = chip.Block(kCtrlBlock);
    // Without a full CTXB6 image the receiver keeps its previous settings.
    if (cts.size() < 16) return;
    const CanFrame templ = CanFrame::FromImage(cts.data());
    // Byte 1 of CJ1939CTRL is BSIZE. A 0 there, or a block too short to hold it, lets one CTS
    // cover every remaining packet.
    receiver_.Configure(Sa(templ), Priority(templ), ctrl.size() >= 2 ? ctrl[1] : 0);
  }

  J1939Sender sender_;
  J1939Receiver receiver_;
  bool failureReported_ = false;
};

}  // namespace

std::shared_ptr<CanTransport> MakeJ1939Transport() { return std::make_shared<J1939Transport>(); }

}  // namespace vq::emu
