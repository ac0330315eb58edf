/*
 * Emulates a J1939 node whose state sits behind one mutex shared by the bus callbacks and the
 * scripting calls. Each extended frame goes first to the sender, which handles the CTS and
 * acknowledgement frames of a transfer it runs, then to the receiver, which handles transfers sent
 * to the node. After that, a request addressed to the node or to everyone is logged and answered
 * from the parameter-group map. OnTick drives the sender's BAM packets and T3 time-out. OnStart
 * resets both state machines and reapplies the scripted CTS block size.
 */
#include "usb/emulated/j1939_node.h"

#include <string>

namespace vq::emu {

using namespace j1939;

namespace {

constexpr uint8_t kAnswerPriority = 6;
constexpr uint8_t kTransportPriority = 7;
constexpr uint8_t kNack = 0x01;
// The sender's time-out while it waits for a CTS.
constexpr std::chrono::milliseconds kT3{1250};

std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

J1939Out OutTo(CanBus& bus) {
  return [&bus](const CanFrame& f) { bus.Transmit(f); };
}

}  // namespace

J1939Node::J1939Node() {
  groups_[kPgnVehicleDistance] = {0x10, 0x27, 0x00, 0x00, 0xA0, 0x86, 0x01, 0x00};
  groups_[kPgnVin] = Text("WVQ2640EMU0000001*");
  // The literal is split so that the \x02 escape does not take the following E as another hex
  // digit.
  groups_[kPgnSoftware] = Text("\x02" "EMU-ENGINE 1.0*VQ2640 J1939*");
}

void J1939Node::OnStart(CanBus& /*bus*/) {
  std::lock_guard<std::mutex> lock(mutex_);
  sender_ = J1939Sender();
  receiver_.Reset();
  receiver_.Configure(kAddress, kTransportPriority, ctsPackets_);
}

// Called from OnFrame with the lock held.
void J1939Node::Answer(CanBus& bus, uint32_t pgn, uint8_t requester, bool global) {
  const auto found = groups_.find(pgn);
  const uint8_t pf = static_cast<uint8_t>(pgn >> 8);
  // PF is bits 8-15 of the PGN and the data page is bit 16. For 0xFEE0, PF is 0xFE and DP is 0.
  const uint8_t dp = static_cast<uint8_t>((pgn >> 16) & 1);
  if (found == groups_.end()) {
    if (!global) {
      // A NACK goes to everyone, and names the requester and the PGN in little-endian order in its
      // data.
      bus.Transmit(CanFrame::Extended(CanId(kAnswerPriority, kPfAck, kGlobal, kAddress),
                                      {kNack, 0xFF, 0xFF, 0xFF, requester, static_cast<uint8_t>(pgn),
                                       static_cast<uint8_t>(pgn >> 8), static_cast<uint8_t>(pgn >> 16)}));
    }
    return;
  }
  const std::vector<uint8_t>& data = found->second;
  const uint8_t destination = global ? kGlobal : requester;
  if (data.size() <= 8) {
    std::vector<uint8_t> bytes = data;
    bytes.resize(8, 0xFF);
    // For a PF below 240 the PS byte carries the destination. For a larger PF it carries the PGN's
    // low byte, so an 0xFEE0 answer goes to everyone whoever asked.
    const uint8_t ps = pf < 240 ? destination : static_cast<uint8_t>(pgn);
    bus.Transmit(CanFrame::Extended(CanId(kAnswerPriority, pf, ps, kAddress, dp), bytes));
    return;
  }
  // A long request that arrives during a transfer gets no answer at all.
  if (sender_.Active()) return;  // one transfer at a time
  // One packet per 7 bytes, rounded up: the 18-byte VIN takes (18 + 6) / 7 = 3 packets.
  const uint8_t packets = static_cast<uint8_t>((data.size() + 6) / 7);
  const CanFrame cm = CanFrame::Extended(
      CanId(kTransportPriority, kPfTpCm, destination, kAddress),
      {global ? kBam : kRts, static_cast<uint8_t>(data.size()), static_cast<uint8_t>(data.size() >> 8), packets,
       0xFF, static_cast<uint8_t>(pgn), static_cast<uint8_t>(pgn >> 8), static_cast<uint8_t>(pgn >> 16)});
  // The sender puts the CM on the bus itself. BAM data then follow one per tick, and RTS data
  // follow each CTS.
  sender_.Begin(cm, CanId(kTransportPriority, kPfTpDt, destination, kAddress), data, packets, kT3, OutTo(bus));
}

void J1939Node::OnFrame(CanBus& bus, const CanFrame& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Standard-ID frames cannot be J1939, so neither state machine sees them.
  if (!frame.extended) return;
  sender_.OnFrame(frame, OutTo(bus));
  receiver_.OnFrame(frame, OutTo(bus));
  // Completed inbound transfers are moved out of the receiver, so each one is kept once.
  for (J1939Message& m : receiver_.TakeCompleted()) received_.push_back(std::move(m));
  // Three data bytes are needed for the requested PGN.
  if (Pf(frame) == kPfRequest && frame.dlc >= 3 && (Ps(frame) == kAddress || Ps(frame) == kGlobal)) {
    const uint32_t pgn = Pgn3(frame.data.data());
    requests_.push_back(pgn);
    Answer(bus, pgn, Sa(frame), Ps(frame) == kGlobal);
  }
}

void J1939Node::OnTick(CanBus& bus) {
  std::lock_guard<std::mutex> lock(mutex_);
  sender_.OnTick(OutTo(bus));
}

void J1939Node::SetParameterGroup(uint32_t pgn, std::vector<uint8_t> data) {
  std::lock_guard<std::mutex> lock(mutex_);
  groups_[pgn] = std::move(data);
}

std::vector<uint8_t> J1939Node::ParameterGroup(uint32_t pgn) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = groups_.find(pgn);
  return found == groups_.end() ? std::vector<uint8_t>() : found->second;
}

void J1939Node::SetCtsPackets(uint8_t packets) {
  std::lock_guard<std::mutex> lock(mutex_);
  ctsPackets_ = packets;
  // The receiver is reconfigured at once so that the next RTS uses the new block size, and the
  // value is stored so that OnStart reapplies it.
  receiver_.Configure(kAddress, kTransportPriority, packets);
}

std::vector<J1939Message> J1939Node::Received() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

std::vector<uint32_t> J1939Node::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

}  // namespace vq::emu
