// SAE J1939-21 transport on the emulated CAN bus: the connection-management (TP.CM, PF 0xEC) and
// data-transfer (TP.DT, PF 0xEB) exchange of one multi-packet message, as a sender (BAM
// broadcast, or RTS/CTS to one address) and as a receiver. The chip's J1939 transport (PTYPE 2)
// and the emulated J1939 node both run these sessions.
//
// The chip's transport, as the emulated board runs it:
//   - the TP.CM frame written into CTXB4 (T 0x22) starts a transfer: it goes out (the host logs
//     it), register 0x2A bit 0 is set, and the long buffer ('W' 0x3E) goes out as TP.DT frames with
//     the priority and source of CTXB5 (T 0x23) to the TP.CM frame's destination, 7 bytes each,
//     0xFF after the message size; register 0x2B
//     holds the number of packets. A BAM (control byte 0x20) sends one packet per host exchange;
//     an RTS (0x10) sends what each CTS of the destination asks for and ends with its
//     EndOfMsgAck; an Abort, or no CTS within T3 (register 0x69, x5 ms), ends it with a transport
//     error report;
//   - an RTS addressed to the chip (the source address of CTXB6) is answered with CTS frames
//     (CTXB6's priority and source address, at most BSIZE packets each: CJ1939CTRL byte 1, T 0x34,
//     0 for no limit) and, once every packet is in, an EndOfMsgAck. The CTS and acknowledgement
//     frames reach the host as event records; the filters decide which frames of the others do.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "usb/emulated/can_engine.h"

namespace vq::emu {

namespace j1939 {
constexpr uint8_t kPfRequest = 0xEA;
constexpr uint8_t kPfAck = 0xE8;
constexpr uint8_t kPfTpCm = 0xEC;
constexpr uint8_t kPfTpDt = 0xEB;
constexpr uint8_t kGlobal = 0xFF;
constexpr uint8_t kRts = 0x10;
constexpr uint8_t kCts = 0x11;
constexpr uint8_t kEndOfMsgAck = 0x13;
constexpr uint8_t kBam = 0x20;
constexpr uint8_t kAbort = 0xFF;

// A 29-bit identifier from its fields (data page and reserved bit 0 unless in `pf`'s PGN).
inline uint32_t CanId(uint8_t priority, uint8_t pf, uint8_t ps, uint8_t sa, uint8_t dp = 0) {
  return static_cast<uint32_t>(priority & 7) << 26 | static_cast<uint32_t>(dp & 1) << 24 |
         static_cast<uint32_t>(pf) << 16 | static_cast<uint32_t>(ps) << 8 | sa;
}
inline uint8_t Priority(const CanFrame& f) { return static_cast<uint8_t>((f.id >> 26) & 7); }
inline uint8_t Pf(const CanFrame& f) { return static_cast<uint8_t>(f.id >> 16); }
inline uint8_t Ps(const CanFrame& f) { return static_cast<uint8_t>(f.id >> 8); }
inline uint8_t Sa(const CanFrame& f) { return static_cast<uint8_t>(f.id); }
// The PGN carried in bytes 5-7 of a TP.CM frame (or 0-2 of a request).
inline uint32_t Pgn3(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | bytes[1] << 8 | static_cast<uint32_t>(bytes[2] & 0x03) << 16;
}
}  // namespace j1939

struct J1939Message {
  uint32_t pgn = 0;
  uint8_t source = 0;
  uint8_t destination = j1939::kGlobal;
  std::vector<uint8_t> data;
};

using J1939Out = std::function<void(const CanFrame&)>;

// Sends one multi-packet message.
class J1939Sender {
 public:
  // Puts `cm` (RTS or BAM) on the bus through `out`; the data go out as `packets` TP.DT frames with
  // identifier `dtId`. `t3` (no CTS in time) ends an RTS transfer; zero means no time-out.
  void Begin(const CanFrame& cm, uint32_t dtId, std::vector<uint8_t> bytes, uint8_t packets,
             std::chrono::milliseconds t3, const J1939Out& out);
  // A frame on the bus: the destination's CTS, EndOfMsgAck or Abort.
  void OnFrame(const CanFrame& frame, const J1939Out& out);
  // One host exchange: the next BAM packet, or the CTS time-out.
  void OnTick(const J1939Out& out);
  bool Active() const { return active_; }
  // The transfer ended with an Abort or a time-out (until the next Begin).
  bool Failed() const { return failed_; }
  // TP.DT frames sent in the current or last transfer.
  int PacketsSent() const { return packetsSent_; }

 private:
  void SendPacket(uint8_t sequence, const J1939Out& out);
  void Fail(const J1939Out& out, uint8_t reason);

  bool active_ = false;
  bool failed_ = false;
  bool bam_ = false;
  CanFrame cm_;
  uint32_t dtId_ = 0;
  std::vector<uint8_t> bytes_;
  uint8_t packets_ = 0;
  int nextBam_ = 1;  // counted past 255: the last packet of a 255-packet BAM ends it
  bool waitingAck_ = false;
  int packetsSent_ = 0;
  std::chrono::milliseconds t3_{0};
  std::chrono::steady_clock::time_point deadline_{};
};

// Receives the multi-packet messages addressed to `own` (RTS/CTS) and broadcast (BAM).
class J1939Receiver {
 public:
  // `ctsPriority`: the priority of its CTS and EndOfMsgAck frames; `blockPackets`: at most this
  // many packets a CTS (0: every remaining packet, up to 255).
  void Configure(uint8_t own, uint8_t ctsPriority, uint8_t blockPackets);
  void Reset();
  void OnFrame(const CanFrame& frame, const J1939Out& out);
  // Whole messages received since the last call.
  std::vector<J1939Message> TakeCompleted();

 private:
  struct Session {
    J1939Message message;
    uint16_t size = 0;
    uint8_t packets = 0;
    uint8_t received = 0;
    uint8_t blockEnd = 0;  // last packet the current CTS allows
    bool bam = false;
  };
  void SendCts(Session& s, const J1939Out& out);
  CanFrame ConnectionFrame(uint8_t destination, std::vector<uint8_t> bytes) const;

  uint8_t own_ = 0xFE;
  uint8_t priority_ = 7;
  uint8_t blockPackets_ = 0;
  std::optional<Session> rts_;
  std::optional<Session> bam_;
  std::vector<J1939Message> completed_;
};

// The chip's J1939 transport (PTYPE 2).
std::shared_ptr<CanTransport> MakeJ1939Transport();

}  // namespace vq::emu
