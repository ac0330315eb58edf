// An evaluation board in software: the firmware's side of the command packets and replies, behind
// the seven entry points of the board's USB library. Tests bind it directly (EntryPoints() with
// vq::BindUsbEntryPoints); the same code is also built as a drop-in libmpusbapi.so so that the
// program can run without hardware.
//
// What the model does with each packet written to a board:
//   0x00 identity      -> a 64-byte reply: chip ID in byte 4, version in byte 5.
//   'P'  0x50 read reg -> a 64-byte reply: the register's value in byte 2.
//   'R'  0x52 write reg-> the register file is written; no reply.
//   'T'  0x54 block    -> the block's bytes are kept per block number; no reply.
//   0x55 table byte    -> [0x55, 0x02, index, value] kept per index; no reply.
//   'V'  0x56          -> logged only; no reply.
//   'W'  0x57 data     -> the bytes are kept per target; a 0x3F write is one frame for the UART
//                         engine's FIFO: kept in order and handed to the bus peer; no reply.
//   0x60 raw UART      -> the bytes go out on the UART (to the bus peer); no reply.
//   0xA0 poll/transmit -> an exchange reply; with bit 7 of byte 1 set the 16-byte frame image is
//                         taken and the reply carries REPLY_TX_DONE.
//   0xB1 / 0xB2        -> the engine starts (mode, family) / stops; no reply.
//   0xAB wake and any other command: logged only.
// An exchange reply (268 bytes at most) carries what the bus side has queued, one item per reply:
// one byte frame (flag 0x10, KLineFrameHeader in bytes 2-3, bytes from 4), or up to 16 event
// records (count in the word at 2-3), or a raw reply exactly as queued; with nothing queued it is
// flags 0, word 0. A tripped protection adds flag 0x08 to the next exchange reply.
//
// Every reply waits in the board's read queue until a read takes it; a read with nothing queued
// waits for one until its time-out. A read that fails (scripted fault, hold, unplug) loses the
// reply it would have taken, so later replies stay in step with later requests.
//
// Thread safety: one lock guards every board and the handle table, so a worker thread may call the
// entry points while a test thread scripts the boards. The bus peer is called without the lock
// held, so it may call any method of the board it is given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "usb/include/mpusbapi.h"

namespace vq::emu {

class EmulatedBoard;

// A frame the host wrote to the UART engine's frame FIFO ('W' 0x3F).
struct FifoFrame {
  uint16_t header = 0;         // the KLineFrameHeader word
  std::vector<uint8_t> bytes;  // the frame bytes after the header word
};

// A 16-byte frame image taken from a 0xA0 transmit packet.
struct TransmittedImage {
  uint8_t flags = 0;  // byte 1 of the packet
  std::array<uint8_t, 16> image{};
};

using EventRecord = std::array<uint8_t, 16>;

// How a scripted write or read fails.
enum class FaultKind {
  kFailAtOnce,  // the call returns failure at once with 0 bytes transferred
  kTimeOut,     // the call waits (see SetFaultTimeoutMs) and then fails with 0 bytes transferred
};

// The other side of the bus: told about every frame the board puts on the bus; may queue answers
// on the board (QueueByteFrame, QueueEventRecords, ...). Called on the thread that wrote the packet,
// without the board's lock held.
class BusPeer {
 public:
  virtual ~BusPeer() = default;
  // A frame reached the UART engine's frame FIFO.
  virtual void OnFrameSent(EmulatedBoard& board, uint16_t header, const std::vector<uint8_t>& bytes) = 0;
  // A 0xA0 transmit packet's frame image was taken (CAN or J1850 layouts).
  virtual void OnImageSent(EmulatedBoard& /*board*/, uint8_t /*flags*/, const EventRecord& /*image*/) {}
  // Raw bytes of a 0x60 packet were sent on the UART.
  virtual void OnRawBytesSent(EmulatedBoard& /*board*/, const std::vector<uint8_t>& /*bytes*/) {}
  // Every packet the board took, after the board's own handling and after the calls above: the
  // place for a chip engine that watches register, block and data writes, start and stop, or that
  // answers polls on its own (a time-driven node, the logic mode's raw replies). An exchange reply
  // for this packet is built only when the host reads it, so whatever is queued here goes out in it.
  virtual void OnPacket(EmulatedBoard& /*board*/, const uint8_t* /*packet*/, size_t /*length*/) {}
};

// Makes the peer a board starts with; an empty factory leaves the bus silent. The board knows no
// peer of its own: whoever sets the boards up hands it one (the drop-in library the default set of
// default_peers.h, a test the peer it scripts).
using PeerFactory = std::function<std::shared_ptr<BusPeer>()>;

class EmulatedBoard {
 public:
  EmulatedBoard();
  EmulatedBoard(const EmulatedBoard&) = delete;
  EmulatedBoard& operator=(const EmulatedBoard&) = delete;

  // ---- State the host sets ----------------------------------------------------------------
  void SetIdentity(uint8_t chipId, uint8_t version);
  uint8_t ChipId() const;
  uint8_t Version() const;

  uint8_t Register(uint8_t reg) const;
  void SetRegister(uint8_t reg, uint8_t value);
  // Bytes of the last 'T' write of a block; empty when never written.
  std::vector<uint8_t> Block(uint8_t block) const;
  // Bytes of the last 'W' write to a target; empty when never written.
  std::vector<uint8_t> Data(uint8_t target) const;
  // The frames written to the UART frame FIFO, in order: the newest kPacketLogWindow.
  std::vector<FifoFrame> FifoFrames() const;
  // The frame images taken from 0xA0 transmit packets, in order: the newest kPacketLogWindow.
  std::vector<TransmittedImage> TransmittedImages() const;
  uint8_t TableByte(uint8_t index) const;
  bool EngineRunning() const;
  uint8_t EngineMode() const;    // byte 1 of the last start packet
  uint8_t EngineFamily() const;  // byte 2 of the last start packet

  // ---- Log --------------------------------------------------------------------------------
  // The log is bounded so that a long run keeps its memory: a run of equal packets in a row (a
  // worker's polls) is kept once with its count, and only the newest runs are held, at least
  // kPacketLogWindow of them (older ones are dropped a window at a time). A write that failed
  // (scripted fault, unplugged board) never reached the board and is not logged.
  // The packets held, byte for byte and with their lengths, oldest first: every packet written
  // since the last ClearLog until more than kPacketLogWindow runs of them were.
  std::vector<std::vector<uint8_t>> WrittenPackets() const;
  // The newest `n` packets (fewer when fewer are held), oldest first.
  std::vector<std::vector<uint8_t>> LastPackets(size_t n) const;
  // Packets written since the last ClearLog, dropped ones included.
  size_t WrittenCount() const;
  // Clears the packet log, the FIFO frames and the transmitted images.
  void ClearLog();
  // Waits until a logged packet satisfies `predicate` (packets already held count too).
  bool WaitForWrite(const std::function<bool(const std::vector<uint8_t>&)>& predicate, int timeoutMs);
  // Waits until at least `count` packets were logged since the last ClearLog.
  bool WaitForWriteCount(size_t count, int timeoutMs);
  // Number of reads that returned a reply from this board.
  size_t ReadCount() const;
  bool WaitForReadCount(size_t count, int timeoutMs);
  // Number of reads now waiting on this board (for a reply, or held by HoldReads).
  size_t WaitingReads() const;
  bool WaitForWaitingRead(int timeoutMs);
  // Off: packets are still processed but no longer logged (for long benchmark runs).
  void SetPacketLogging(bool on);

  // ---- The bus side -----------------------------------------------------------------------
  // Each queued item is delivered by one exchange reply, in order (event records 16 to a reply,
  // in constant time per record however many are queued).
  void QueueByteFrame(uint16_t header, const std::vector<uint8_t>& bytes);
  void QueueEventRecords(const std::vector<EventRecord>& records);  // delivered in one reply
  void QueueRawReply(const std::vector<uint8_t>& reply);            // delivered exactly as given
  size_t QueuedBusItems() const;
  // The next exchange reply carries flag 0x08.
  void TripProtection();
  // nullptr: a silent bus. A board starts with the peer the factory given to ResetBoards makes.
  void SetPeer(std::shared_ptr<BusPeer> peer);
  std::shared_ptr<BusPeer> Peer() const;
  // When on (the default), a J1850 frame image taken from a transmit packet comes back in a later
  // exchange reply as a kind-2 record with bit 7 of byte 0 clear, as the chip reports sent frames.
  void SetEchoSentJ1850(bool on);

  // ---- Faults -----------------------------------------------------------------------------
  // The next `reads` 'P' reads of `reg` return `value` instead of the register's value.
  void MakeRegisterBusy(uint8_t reg, uint8_t value, int reads);
  // The nth write or read from now (1 = the next one) on this board's pipes fails. A failed write
  // does not reach the board; a failed read loses the reply it would have taken.
  void FailWrite(int nth, FaultKind kind);
  void FailRead(int nth, FaultKind kind);
  // While held, a read waits until released or until its time-out.
  void HoldReads(bool hold);
  // Unplugged: the board is not counted, cannot be opened, and every call on its handles fails;
  // a read waiting on it wakes and fails. Plug() brings it back (old handles stay dead).
  void Unplug();
  void Plug();
  bool Plugged() const;

  // ---- Used by the entry points (lock held by the caller) ---------------------------------
  struct State;
  State& state() { return *state_; }
  const State& state() const { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

// ---- The boards ---------------------------------------------------------------------------
// Back to exactly one default board: clean log, no faults, default latency, and every open handle
// closed. Its peer, and the peer of every board attached later, is made by `makePeer` (empty: a
// silent bus).
void ResetBoards(PeerFactory makePeer = {});
// Adds a plugged default board with a peer of the last ResetBoards' factory; returns its index.
size_t AttachBoard();
EmulatedBoard& Board(size_t index = 0);
size_t BoardCount();

// Time every read of a reply takes, to spare a polling worker's core (default 1 ms; tests use 0).
void SetLatencyMs(int ms);
int LatencyMs();
// How long a scripted kTimeOut fault waits, bounded by the call's own time-out (default 10 ms);
// a negative value waits the call's whole time-out.
void SetFaultTimeoutMs(int ms);

// Number of handles currently open (for leak checks).
size_t OpenHandleCount();

// The seven functions of the emulated library.
MpusbEntryPoints EntryPoints();

constexpr uint32_t kEmulatedDllVersion = 0x01000000u;
constexpr uint8_t kDefaultChipId = 0x26;
constexpr uint8_t kDefaultVersion = 0x01;
constexpr int kDefaultLatencyMs = 1;
// Runs of equal packets (and FIFO frames, and transmitted images) the log keeps at least.
constexpr size_t kPacketLogWindow = 65536;

// Appends to a log a long run keeps (frames seen, requests taken): the newest kPacketLogWindow
// entries stay, so the log never outgrows the window however long the program runs.
template <typename T>
void KeepNewest(std::deque<T>& log, T entry) {
  log.push_back(std::move(entry));
  if (log.size() > kPacketLogWindow) log.pop_front();
}

}  // namespace vq::emu
