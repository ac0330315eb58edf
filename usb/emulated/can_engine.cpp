/*
 * Emulates the chip's CAN engine as a peer of the emulated board. OnPacket handles start, stop,
 * transmit-buffer writes and polls, and OnImageSent puts host frames on the bus. Each entry holds
 * mutex_ and sets board_, which every register read and SetLongTransferBusy go through. Frames
 * that nodes transmit wait in nodeOutbox_ until DeliverNodeFrames runs, so no node handler runs
 * inside another. Frames the filters accept become event records in toHost_, which FlushRecords
 * hands to the board on polls.
 */
#include "usb/emulated/can_engine.h"

#include <algorithm>

namespace vq::emu {

namespace {

constexpr uint8_t kStart = 0xB1;
constexpr uint8_t kStop = 0xB2;
constexpr uint8_t kPoll = 0xA0;
constexpr uint8_t kWriteBlock = 0x54;
constexpr uint8_t kFamilyCan = 1;
constexpr uint8_t kFirstTxBuffer = 0x1E;  // CTXB0
constexpr uint8_t kLastTxBuffer = 0x25;   // CTXB7
constexpr uint8_t kLongBufferTarget = 0x3E;
constexpr uint8_t kRegBusy = 0x2A;
constexpr uint8_t kRegCount = 0x2B;
constexpr size_t kRecordsPerReply = 16;

uint32_t Le32(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 4) return 0;
  return static_cast<uint32_t>(bytes[0]) | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The mask/filter word of a frame's identifier: SID in bits 15-5, EID 17..16 in bits 1-0,
// EID 15..0 in bits 31-16, EXIDE in bit 3.
uint32_t FrameWord(const CanFrame& f) {
  // Extended id 0x18DAF110 has SID 0x636 (id >> 18), EID 17..16 = 2 and EID 15..0 = 0xF110, giving
  // 0xF110C6CA with EXIDE set. Standard id 0x7E8 gives 0xFD00.
  if (!f.extended) return (f.id & 0x7FF) << 5;
  return ((f.id >> 18) & 0x7FF) << 5 | ((f.id >> 16) & 3) | (f.id & 0xFFFF) << 16 | 0x08;
}

}  // namespace

// ---- CanFrame -------------------------------------------------------------------------------

CanFrame CanFrame::Standard(uint32_t id, const std::vector<uint8_t>& bytes) {
  CanFrame f;
  f.id = id & 0x7FF;
  f.dlc = static_cast<uint8_t>(std::min<size_t>(bytes.size(), 8));
  std::copy(bytes.begin(), bytes.begin() + f.dlc, f.data.begin());
  return f;
}

CanFrame CanFrame::Extended(uint32_t id, const std::vector<uint8_t>& bytes) {
  CanFrame f = Standard(0, bytes);
  f.id = id & 0x1FFFFFFF;
  f.extended = true;
  return f;
}

// Reads three little-endian words. Word 0 holds the extended flag (bit 0), the standard remote bit
// (bit 1) and the SID; EID 17..6 sits in word 1 and EID 5..0 in the top bits of word 2. All eight
// data bytes are copied whatever the DLC, and a DLC above 8 reads as 8.
CanFrame CanFrame::FromImage(const uint8_t* image) {
  const uint16_t w0 = static_cast<uint16_t>(image[0] | image[1] << 8);
  const uint16_t w1 = static_cast<uint16_t>(image[2] | image[3] << 8);
  const uint16_t w2 = static_cast<uint16_t>(image[4] | image[5] << 8);
  CanFrame f;
  f.extended = w0 & 1;
  const uint32_t sid = (w0 >> 2) & 0x7FF;
  const uint32_t eid = static_cast<uint32_t>(w1 & 0xFFF) << 6 | w2 >> 10;
  f.id = f.extended ? (sid << 18 | eid) : sid;
  f.remote = f.extended ? ((w2 >> 9) & 1) : ((w0 >> 1) & 1);
  f.dlc = static_cast<uint8_t>(std::min(w2 & 0xF, 8));
  std::copy(image + 6, image + 14, f.data.begin());
  return f;
}

EventRecord CanFrame::ToImage() const {
  const uint32_t sid = extended ? (id >> 18) & 0x7FF : id & 0x7FF;
  const uint32_t eid = extended ? id & 0x3FFFF : 0;
  const uint16_t w0 = static_cast<uint16_t>(sid << 2 | (!extended && remote ? 2 : 0) | (extended ? 1 : 0));
  const uint16_t w1 = static_cast<uint16_t>((eid >> 6) & 0xFFF);
  const uint16_t w2 = static_cast<uint16_t>((eid & 0x3F) << 10 | (extended && remote ? 0x200 : 0) | (dlc & 0xF));
  EventRecord r{};
  r[0] = static_cast<uint8_t>(w0);
  r[1] = static_cast<uint8_t>(w0 >> 8);
  r[2] = static_cast<uint8_t>(w1);
  r[3] = static_cast<uint8_t>(w1 >> 8);
  r[4] = static_cast<uint8_t>(w2);
  r[5] = static_cast<uint8_t>(w2 >> 8);
  std::copy(data.begin(), data.end(), r.begin() + 6);
  return r;
}

// Bytes past the DLC are ignored, so frames that differ only there compare equal.
bool CanFrame::operator==(const CanFrame& o) const {
  return id == o.id && extended == o.extended && remote == o.remote && dlc == o.dlc &&
         std::equal(data.begin(), data.begin() + std::min<int>(dlc, 8), o.data.begin());
}

// ---- The engine -----------------------------------------------------------------------------

struct CanEngine::Settings {
  uint32_t bitRate = 500000;
  uint8_t filterEnables = 0;
  std::array<uint8_t, 4> mskSel{};
  std::array<uint32_t, 3> masks{};
  std::array<uint32_t, 8> filters{};
  uint8_t cprocon = 0;
};

// PTYPE 0 and 1 share one ISO 15765 instance. Other PTYPEs have no transport until SetTransport;
// while they have none, Transport() is null and the transport calls are skipped.
CanEngine::CanEngine() : settings_(std::make_unique<Settings>()) {
  const std::shared_ptr<CanTransport> iso15765 = MakeIso15765Transport();
  transports_[0] = iso15765;
  transports_[1] = iso15765;
}

CanEngine::~CanEngine() = default;

void CanEngine::AddNode(std::shared_ptr<CanNode> node) {
  std::lock_guard<std::mutex> lock(mutex_);
  nodes_.push_back(std::move(node));
}

void CanEngine::SetTransport(uint8_t ptype, std::shared_ptr<CanTransport> transport) {
  std::lock_guard<std::mutex> lock(mutex_);
  transports_[ptype & 7] = std::move(transport);
}

std::vector<CanFrame> CanEngine::BusFrames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::vector<CanFrame>(busLog_.begin(), busLog_.end());
}

bool CanEngine::TransferRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  const CanTransport* transport = Transport();
  return transport != nullptr && transport->TransferRunning();
}

CanTransport* CanEngine::Transport() const { return transports_[settings_->cprocon & 7].get(); }

// Runs with mutex_ held and board_ set by OnPacket. The bit rate is 20 MHz over prescaler times
// quanta: with 0x1A = 0x01, 0x1B = 0x3F and 0x1C = 0x02, quanta = 1 + 8 + 8 + 3 = 20, and
// 20,000,000 / (2 * 20) = 500,000. Settings are read only here, so later writes take effect at the
// next start.
void CanEngine::Start(uint8_t mode) {
  EmulatedBoard& board = *board_;
  Settings s;
  const uint8_t t1 = board.Register(0x1A), t2 = board.Register(0x1B), t3 = board.Register(0x1C);
  const uint32_t quanta = 1u + ((t2 & 7) + 1u) + (((t2 >> 3) & 7) + 1u) + ((t3 & 7) + 1u);
  s.bitRate = 20000000u / (((t1 & 0x3F) + 1u) * quanta);
  s.filterEnables = board.Register(0x1D);
  for (int i = 0; i < 4; ++i) s.mskSel[i] = board.Register(static_cast<uint8_t>(0x1F + i));
  for (int i = 0; i < 3; ++i) s.masks[i] = Le32(board.Block(static_cast<uint8_t>(0x09 + i)));
  for (int i = 0; i < 8; ++i) s.filters[i] = Le32(board.Block(static_cast<uint8_t>(0x0C + i)));
  s.cprocon = board.Register(0x29);
  *settings_ = s;
  // Records an earlier run did not flush are lost here.
  toHost_.clear();
  busLog_.clear();
  running_ = true;
  mode_ = mode & 7;
  ticks_ = 0;
  SetLongTransferBusy(false);
  for (auto& transport : transports_) {
    if (transport) transport->Reset(*this);
  }
  // currentNode_ marks the sender of anything a node transmits in OnStart; those frames go out at
  // the end of Start.
  for (auto& node : nodes_) {
    currentNode_ = node.get();
    node->OnStart(*this);
  }
  currentNode_ = nullptr;
  DeliverNodeFrames();
}

void CanEngine::OnImageSent(EmulatedBoard& board, uint8_t flags, const EventRecord& image) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only flags with a low nibble of 0 put a frame on the bus. The report flag is false because the
  // host logs its own frames.
  if (!running_ || (flags & 0x0F) != 0) return;
  board_ = &board;
  Send(CanFrame::FromImage(image.data()), false);
  DeliverNodeFrames();
}

void CanEngine::OnPacket(EmulatedBoard& board, const uint8_t* packet, size_t length) {
  if (length == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  board_ = &board;
  switch (packet[0]) {
    case kStart:
      if (length >= 3 && packet[2] == kFamilyCan) Start(packet[1]);
      break;
    case kStop:
      if (running_) {
        for (auto& transport : transports_) {
          if (transport) transport->Reset(*this);
        }
        SetLongTransferBusy(false);
      }
      running_ = false;
      break;
    case kWriteBlock:
      // The 16-byte frame image starts at byte 4. The transport gets the long buffer and register
      // 0x2B as the board holds them now.
      if (running_ && length >= 4 + 16 && packet[1] >= kFirstTxBuffer && packet[1] <= kLastTxBuffer) {
        if (CanTransport* transport = Transport()) {
          transport->OnTransmitBuffer(*this, packet[1], CanFrame::FromImage(packet + 4), board.Data(kLongBufferTarget),
                                      board.Register(kRegCount));
          DeliverNodeFrames();
        }
      }
      break;
    case kPoll:
      // Records still drain after a stop, because FlushRecords runs on every poll.
      if (running_) Tick();
      FlushRecords();
      break;
    default:
      break;
  }
}

void CanEngine::Tick() {
  // ticks_ rises first so nodes see the new count. The second delivery lets nodes answer, within
  // the same exchange, the frames the transport sent.
  ++ticks_;
  for (auto& node : nodes_) {
    currentNode_ = node.get();
    node->OnTick(*this);
  }
  currentNode_ = nullptr;
  DeliverNodeFrames();
  if (CanTransport* transport = Transport()) transport->OnTick(*this);
  DeliverNodeFrames();
}

bool CanEngine::RateMatches(const CanNode& node) const {
  return node.BitRate() == 0 || node.BitRate() == settings_->bitRate;
}

// Only queues the frame with its sender; DeliverNodeFrames puts it on the bus after the call.
void CanEngine::Transmit(const CanFrame& frame) { nodeOutbox_.emplace_back(currentNode_, frame); }

void CanEngine::SendErrorFrame() { ReportError(0x20, 0x00); }

void CanEngine::ReportError(uint8_t cintf0, uint8_t cintf1) {
  EventRecord r{};
  r[3] = 0x30;
  r[6] = cintf0;
  r[7] = cintf1;
  toHost_.push_back(r);
}

// Changes bit 0 only; the other bits of 0x2A stay as they are.
void CanEngine::SetLongTransferBusy(bool busy) {
  const uint8_t value = board_->Register(kRegBusy);
  board_->SetRegister(kRegBusy, static_cast<uint8_t>(busy ? (value | 1) : (value & ~1)));
}

uint8_t CanEngine::Register(uint8_t reg) const { return board_->Register(reg); }

std::vector<uint8_t> CanEngine::Block(uint8_t block) const { return board_->Block(block); }

uint8_t CanEngine::Cprocon() const { return settings_->cprocon; }

void CanEngine::DeliverNodeFrames() {
  // A node's answer may make another node answer; the bound keeps a chatty pair from spinning.
  for (int guard = 0; !nodeOutbox_.empty() && guard < 1024; ++guard) {
    // A frame from a node at another bit rate becomes a bus error report, and no one sees the
    // frame. Otherwise every other node sees it, and then the chip's filters. Frames left when the
    // guard of 1024 runs out are dropped by the clear below.
    auto [sender, frame] = nodeOutbox_.front();
    nodeOutbox_.pop_front();
    if (sender != nullptr && !RateMatches(*sender)) {
      ReportError(0x20, 0x00);
      continue;
    }
    KeepNewest(busLog_, frame);
    for (auto& node : nodes_) {
      if (node.get() == sender) continue;
      currentNode_ = node.get();
      node->OnFrame(*this, frame);
    }
    currentNode_ = nullptr;
    ChipReceives(frame);
  }
  nodeOutbox_.clear();
}

void CanEngine::Send(const CanFrame& frame, bool report) {
  if (mode_ == 3) return;  // Listen: the chip never drives the bus
  if (mode_ == 2) {        // Loopback: only the chip itself sees its frames
    KeepNewest(busLog_, frame);
    ChipReceives(frame);
    return;
  }
  bool rateError = false;
  // One node at another rate is enough to keep the chip's frame from every node, with only a bus
  // error report. In this mode the chip does not receive its own frame.
  for (auto& node : nodes_) rateError = rateError || !RateMatches(*node);
  if (rateError) {
    ReportError(0x20, 0x00);
    return;
  }
  KeepNewest(busLog_, frame);
  if (report) toHost_.push_back(frame.ToImage());
  for (auto& node : nodes_) {
    currentNode_ = node.get();
    node->OnFrame(*this, frame);
  }
  currentNode_ = nullptr;
}

int CanEngine::AcceptingFilter(const CanFrame& frame) const {
  const Settings& s = *settings_;
  const uint32_t word = FrameWord(frame);
  for (int n = 0; n < 8; ++n) {
    if (((s.filterEnables >> n) & 1) == 0) continue;
    // MSKSEL holds two bits per filter, four filters to a byte: filter 5 reads byte 1, bits 3-2.
    // Selections 0-2 pick a mask and 3 compares everything. A mask of 0 makes an enabled filter
    // accept every frame.
    const uint8_t select = (s.mskSel[n / 4] >> (2 * (n % 4))) & 3;
    // "None": every identifier bit and the frame type are compared.
    const uint32_t mask = select == 3 ? 0xFFFFFFFFu : s.masks[select];
    // Standard frames compare only SID bits 15-5; extended frames leave out bits 4-2.
    const uint32_t idBits = frame.extended ? 0xFFFFFFE3u : 0x0000FFE0u;
    if (((word ^ s.filters[n]) & mask & idBits) != 0) continue;
    // EXIDE is checked only when the mask includes bit 3; the filter's EXIDE must then match the
    // frame type.
    if ((mask & 0x08) && ((s.filters[n] & 0x08) != 0) != frame.extended) continue;
    return n;
  }
  return -1;
}

void CanEngine::ChipReceives(const CanFrame& frame) {
  const int filter = AcceptingFilter(frame);
  if (filter < 0) return;
  toHost_.push_back(frame.ToImage());
  if (CanTransport* transport = Transport()) transport->OnAccepted(*this, frame, filter);
}

void CanEngine::FlushRecords() {
  // Nothing leaves while the board has bus items queued. Otherwise up to 16 records leave per
  // poll, so 40 records go out as 16, 16 and 8 over three polls.
  if (toHost_.empty() || board_->QueuedBusItems() != 0) return;
  std::vector<EventRecord> records;
  while (!toHost_.empty() && records.size() < kRecordsPerReply) {
    records.push_back(toHost_.front());
    toHost_.pop_front();
  }
  board_->QueueEventRecords(records);
}

}  // namespace vq::emu
