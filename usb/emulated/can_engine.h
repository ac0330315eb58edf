// The chip's CAN engine on the emulated board, and the bus it drives. The engine does what the
// chip does; the nodes on the bus (an OBD ECU, later J1939 and TP2.0 nodes) are CanNode objects it
// passes frames to.
//
// The engine, once a start packet of the CAN family [0xB1, mode, 0x01] has come:
//   - takes its settings from what the download wrote: bit timing (0x1A-0x1C), filter enables
//     (0x1D), MSKSEL (0x1F-0x22), masks (T 0x09-0x0B), filters (T 0x0C-0x13), CPROCON (0x29),
//     the flow-control settings C15765RXFC0/1 (T 0x27, 0x28), the automatic flow-control frames
//     CTXB6/CTXB7 (T 0x24, 0x25) and N_BS (0x60, x5 ms);
//   - puts every 0xA0 transmit packet's frame on the bus (the worker logs those itself);
//   - starts a long transfer when the First Frame is written into CTXB5 (T 0x23) while it runs:
//     the First Frame goes out, register 0x2A bit 0 is set, and after the receiver's flow control
//     (BS, STmin; FS wait and overflow too) the bytes of the long buffer ('W' 0x3E) go out as
//     consecutive frames with sequence numbers 1, 2, ... until the count of register 0x2B is sent;
//     then bit 0 is cleared. No flow control within N_BS ends the transfer with an error report;
//   - answers a received First Frame accepted by the filter of C15765RXFC0 (with OP0E) or
//     C15765RXFC1 (with OP1E) with CTXB6 or CTXB7, when CPROCON enables the protocol;
//   - reports to the host, as event records, every frame its acceptance filters let through, the
//     consecutive and flow-control frames it sends by itself (which the host cannot log), and
//     error reports (kind 3: a bus error when a node runs at another bit rate or sends an error
//     frame, a flow-control time-out);
//   - Loopback (mode 2): the chip's frames come back to it and no node sees them; Listen (mode 3):
//     the chip sends nothing.
// Records leave in the exchange replies, at most 16 a reply, one reply per host exchange. The
// engine advances once per 0xA0 packet (a "tick"): nodes get OnTick, then the transfer goes on.
//
// Error report layout: byte 3 = 0x30; bytes 4-8 UERRF, JERRF, CINTF0, CINTF1, CINTF2. The
// emulated chip sets CINTF0 bit 5 for a bus error and CINTF1 bit 0 for a flow-control time-out.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "usb/emulated/emulated_board.h"

namespace vq::emu {

struct CanFrame {
  uint32_t id = 0;  // 11-bit or 29-bit
  bool extended = false;
  bool remote = false;
  uint8_t dlc = 0;
  std::array<uint8_t, 8> data{};

  static CanFrame Standard(uint32_t id, const std::vector<uint8_t>& bytes);
  static CanFrame Extended(uint32_t id, const std::vector<uint8_t>& bytes);
  // The chip's 16-byte frame image (kind nibble 0).
  static CanFrame FromImage(const uint8_t* image);
  EventRecord ToImage() const;
  bool operator==(const CanFrame& other) const;
};

// What a node may do on the bus, during one of its calls.
class CanBus {
 public:
  virtual ~CanBus() = default;
  // Puts a frame on the bus: the other nodes see it, and the chip if its filters accept it.
  virtual void Transmit(const CanFrame& frame) = 0;
  // An error frame: the chip reports a bus error.
  virtual void SendErrorFrame() = 0;
  // Host exchanges since the engine started.
  virtual uint64_t Ticks() const = 0;
};

// One node on the bus. Called on the thread that wrote the host's packet, with the engine locked:
// a node must not call the engine, only the CanBus it is given.
class CanNode {
 public:
  virtual ~CanNode() = default;
  // The bit rate it runs at, in bit/s (0: it follows any). A chip at another rate sees only bus
  // errors from it, and it never sees the chip's frames.
  virtual uint32_t BitRate() const { return 0; }
  // The engine started (each start packet).
  virtual void OnStart(CanBus& /*bus*/) {}
  // A frame another node or the chip put on the bus.
  virtual void OnFrame(CanBus& bus, const CanFrame& frame) = 0;
  // Once per host exchange, before the chip's own transfer goes on.
  virtual void OnTick(CanBus& /*bus*/) {}
};

class CanEngine : public BusPeer, private CanBus {
 public:
  CanEngine();
  ~CanEngine() override;

  void AddNode(std::shared_ptr<CanNode> node);

  // Every frame that went over the bus since the start, in order (tests).
  std::vector<CanFrame> BusFrames() const;
  bool TransferRunning() const;

  void OnFrameSent(EmulatedBoard&, uint16_t, const std::vector<uint8_t>&) override {}
  void OnImageSent(EmulatedBoard& board, uint8_t flags, const EventRecord& image) override;
  void OnPacket(EmulatedBoard& board, const uint8_t* packet, size_t length) override;

 private:
  using Clock = std::chrono::steady_clock;
  struct Settings;
  struct Transfer;

  // CanBus
  void Transmit(const CanFrame& frame) override;
  void SendErrorFrame() override;
  uint64_t Ticks() const override { return ticks_; }

  void Start(EmulatedBoard& board, uint8_t mode);
  void Tick(EmulatedBoard& board);
  void StartTransfer(EmulatedBoard& board, const std::vector<uint8_t>& firstFrame);
  void AdvanceTransfer(EmulatedBoard& board);
  void EndTransfer(EmulatedBoard& board);
  void DeliverNodeFrames();
  void ChipSends(const CanFrame& frame, bool report);
  void ChipReceives(const CanFrame& frame);
  int AcceptingFilter(const CanFrame& frame) const;
  bool RateMatches(const CanNode& node) const;
  void ReportError(uint8_t cintf0, uint8_t cintf1);
  void FlushRecords(EmulatedBoard& board);

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<CanNode>> nodes_;
  std::unique_ptr<Settings> settings_;
  std::unique_ptr<Transfer> transfer_;
  bool running_ = false;
  uint8_t mode_ = 0;
  uint64_t ticks_ = 0;
  // Frames nodes transmitted during the current call, with the node that sent each.
  std::deque<std::pair<CanNode*, CanFrame>> nodeOutbox_;
  CanNode* currentNode_ = nullptr;
  std::deque<EventRecord> toHost_;
  // Frames the chip sends by itself at the next step (automatic flow control).
  std::vector<CanFrame> pendingChipFrames_;
  bool endTransferPending_ = false;
  std::vector<CanFrame> busLog_;
};

// The engine with the emulated OBD ECU on its bus: the peer every CAN start chooses.
std::shared_ptr<BusPeer> MakeCanBusPeer();

}  // namespace vq::emu
