// The chip's CAN engine on the emulated board, and the bus it drives. The engine does what the
// chip does; the nodes on the bus (an OBD ECU, later J1939 and TP2.0 nodes) are CanNode objects it
// passes frames to, and the chip's transport protocols are CanTransport objects, one per PTYPE.
//
// The engine, once a start packet of the CAN family [0xB1, mode, 0x01] has come:
//   - takes its settings from what the download wrote: bit timing (0x1A-0x1C), filter enables
//     (0x1D), MSKSEL (0x1F-0x22), masks (T 0x09-0x0B), filters (T 0x0C-0x13) and CPROCON (0x29),
//     whose PTYPE chooses the transport;
//   - puts every 0xA0 transmit packet's frame on the bus (the worker logs those itself);
//   - hands the transport every transmit-buffer write (T 0x1E-0x25) made while it runs, every
//     frame its filters accept, and a tick per host exchange;
//   - reports to the host, as event records, every frame its acceptance filters let through, the
//     frames the transport sends by itself (which the host cannot log), and error reports (kind
//     3: a bus error when a node runs at another bit rate or sends an error frame, and what the
//     transport reports);
//   - Loopback (mode 2): the chip's frames come back to it and no node sees them; Listen (mode 3):
//     the chip sends nothing.
// Records leave in the exchange replies, at most 16 a reply, one reply per host exchange. The
// engine advances once per 0xA0 packet (a "tick"): nodes get OnTick, then the transport.
//
// The ISO 15765 transport: the First Frame written into CTXB5 (T 0x23) starts a transfer: it goes
// out, register 0x2A bit 0 is set, and after the receiver's flow control (BS, STmin; FS wait and
// overflow too) the bytes of the long buffer ('W' 0x3E) go out as consecutive frames with
// sequence numbers 1, 2, ... until the count of register 0x2B is sent; then bit 0 is cleared. No
// flow control within N_BS (register 0x60, x5 ms) ends the transfer with an error report. A
// received First Frame accepted by the filter of C15765RXFC0 (T 0x27, with OP0E) or C15765RXFC1
// (T 0x28, with OP1E) is answered with CTXB6 or CTXB7 (T 0x24, 0x25) when CPROCON enables the
// protocol.
//
// Error report layout: byte 3 = 0x30; bytes 4-8 UERRF, JERRF, CINTF0, CINTF1, CINTF2. The
// emulated chip sets CINTF0 bit 5 for a bus error and CINTF1 bit 0 for a transport error (no flow
// control in time, or the receiver's overflow).
#pragma once

#include <array>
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

// What a transport protocol of the chip may do, during one of its calls (engine locked).
class CanChip {
 public:
  virtual ~CanChip() = default;
  // Puts a frame on the bus as the chip; `report`: the host also gets it as an event record (the
  // frames the chip sends by itself; the host logs its own First Frame).
  virtual void Send(const CanFrame& frame, bool report) = 0;
  // An error report to the host (CINTF0, CINTF1).
  virtual void ReportError(uint8_t cintf0, uint8_t cintf1) = 0;
  // Register 0x2A bit 0: a long transfer runs.
  virtual void SetLongTransferBusy(bool busy) = 0;
  // The board's registers and blocks as the host wrote them.
  virtual uint8_t Register(uint8_t reg) const = 0;
  virtual std::vector<uint8_t> Block(uint8_t block) const = 0;
  // CPROCON as downloaded before the start.
  virtual uint8_t Cprocon() const = 0;
};

// The chip's transport-protocol engine for some PTYPEs (CPROCON bits 2-0): what a long transfer
// and the received frames make the chip do. The engine uses the transport of the PTYPE it was
// started with; ISO 15765 (PTYPE 0 normal, 1 extended addressing) is built in, and the J1939 and
// TP2.0 transports join with CanEngine::SetTransport.
class CanTransport {
 public:
  virtual ~CanTransport() = default;
  // The engine (re)started or stopped: any transfer is dropped.
  virtual void Reset(CanChip& chip) = 0;
  // The host wrote a transmit buffer (T 0x1E-0x25, `block`) while the engine runs; `buffer` is
  // the long buffer ('W' 0x3E) and `count` register 0x2B.
  virtual void OnTransmitBuffer(CanChip& chip, uint8_t block, const CanFrame& frame,
                                const std::vector<uint8_t>& buffer, uint8_t count) = 0;
  // A frame the chip's filters accepted (filter number), already reported to the host.
  virtual void OnAccepted(CanChip& chip, const CanFrame& frame, int filter) = 0;
  // Once per host exchange, after the nodes' ticks.
  virtual void OnTick(CanChip& chip) = 0;
  virtual bool TransferRunning() const = 0;
};

// ISO 15765-2 as the chip runs it: the First Frame into CTXB5 starts a transfer; the receiver's
// flow control paces the consecutive frames; a First Frame the filters of C15765RXFC0/1 accept is
// answered with CTXB6/CTXB7.
std::shared_ptr<CanTransport> MakeIso15765Transport();

class CanEngine : public BusPeer, private CanBus, private CanChip {
 public:
  CanEngine();
  ~CanEngine() override;

  void AddNode(std::shared_ptr<CanNode> node);
  // The transport the chip runs when started with this PTYPE (0-7).
  void SetTransport(uint8_t ptype, std::shared_ptr<CanTransport> transport);

  // The frames that went over the bus since the start, in order: the newest kPacketLogWindow.
  std::vector<CanFrame> BusFrames() const;
  bool TransferRunning() const;

  void OnFrameSent(EmulatedBoard&, uint16_t, const std::vector<uint8_t>&) override {}
  void OnImageSent(EmulatedBoard& board, uint8_t flags, const EventRecord& image) override;
  void OnPacket(EmulatedBoard& board, const uint8_t* packet, size_t length) override;

 private:
  struct Settings;

  // CanBus
  void Transmit(const CanFrame& frame) override;
  void SendErrorFrame() override;
  uint64_t Ticks() const override { return ticks_; }
  // CanChip
  void Send(const CanFrame& frame, bool report) override;
  void ReportError(uint8_t cintf0, uint8_t cintf1) override;
  void SetLongTransferBusy(bool busy) override;
  uint8_t Register(uint8_t reg) const override;
  std::vector<uint8_t> Block(uint8_t block) const override;
  uint8_t Cprocon() const override;

  void Start(uint8_t mode);
  void Tick();
  void DeliverNodeFrames();
  void ChipReceives(const CanFrame& frame);
  int AcceptingFilter(const CanFrame& frame) const;
  bool RateMatches(const CanNode& node) const;
  CanTransport* Transport() const;
  void FlushRecords();

  mutable std::mutex mutex_;
  EmulatedBoard* board_ = nullptr;  // the board of the packet being handled
  std::vector<std::shared_ptr<CanNode>> nodes_;
  std::array<std::shared_ptr<CanTransport>, 8> transports_;
  std::unique_ptr<Settings> settings_;
  bool running_ = false;
  uint8_t mode_ = 0;
  uint64_t ticks_ = 0;
  // Frames nodes transmitted during the current call, with the node that sent each.
  std::deque<std::pair<CanNode*, CanFrame>> nodeOutbox_;
  CanNode* currentNode_ = nullptr;
  std::deque<EventRecord> toHost_;
  std::deque<CanFrame> busLog_;
};

}  // namespace vq::emu
