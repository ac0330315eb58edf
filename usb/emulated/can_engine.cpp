#include "usb/emulated/can_engine.h"

#include <algorithm>

#include "usb/emulated/can_ecu_peer.h"

namespace vq::emu {

namespace {

constexpr uint8_t kStart = 0xB1;
constexpr uint8_t kStop = 0xB2;
constexpr uint8_t kPoll = 0xA0;
constexpr uint8_t kWriteBlock = 0x54;
constexpr uint8_t kFamilyCan = 1;
constexpr uint8_t kFirstFrameBlock = 0x23;  // CTXB5
constexpr uint8_t kFc0Block = 0x24;         // CTXB6
constexpr uint8_t kFc1Block = 0x25;         // CTXB7
constexpr uint8_t kLongBufferTarget = 0x3E;
constexpr uint8_t kRegBusy = 0x2A;
constexpr uint8_t kRegCount = 0x2B;
constexpr size_t kRecordsPerReply = 16;
// Consecutive frames sent in one exchange when STmin is 0 (a saturated bus between two polls).
constexpr int kFramesPerTick = 16;

uint32_t Le32(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 4) return 0;
  return static_cast<uint32_t>(bytes[0]) | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The mask/filter word of a frame's identifier: SID in bits 15-5, EID 17..16 in bits 1-0,
// EID 15..0 in bits 31-16, EXIDE in bit 3.
uint32_t FrameWord(const CanFrame& f) {
  if (!f.extended) return (f.id & 0x7FF) << 5;
  return ((f.id >> 18) & 0x7FF) << 5 | ((f.id >> 16) & 3) | (f.id & 0xFFFF) << 16 | 0x08;
}

// STmin as a duration: 0-127 ms, 0xF1-0xF9 100-900 us, anything else 127 ms.
std::chrono::microseconds StMinDuration(uint8_t st) {
  if (st <= 0x7F) return std::chrono::milliseconds(st);
  if (st >= 0xF1 && st <= 0xF9) return std::chrono::microseconds((st - 0xF0) * 100);
  return std::chrono::milliseconds(127);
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
  std::array<uint8_t, 4> rxfc0{};
  std::array<uint8_t, 4> rxfc1{};
  std::vector<uint8_t> fc0;
  std::vector<uint8_t> fc1;
  uint8_t nBs = 200;  // x5 ms

  int AddressExtension() const { return (cprocon & 7) == 1 ? 1 : 0; }
};

struct CanEngine::Transfer {
  CanFrame first;
  std::vector<uint8_t> buffer;
  size_t sent = 0;
  size_t total = 0;
  uint8_t sequence = 1;
  bool waitingFc = true;
  int blockLeft = 0;  // 0: no limit
  uint8_t stMin = 0;
  Clock::time_point deadline{};
  Clock::time_point lastFrame{};
};

CanEngine::CanEngine() : settings_(std::make_unique<Settings>()) {}
CanEngine::~CanEngine() = default;

void CanEngine::AddNode(std::shared_ptr<CanNode> node) {
  std::lock_guard<std::mutex> lock(mutex_);
  nodes_.push_back(std::move(node));
}

std::vector<CanFrame> CanEngine::BusFrames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return busLog_;
}

bool CanEngine::TransferRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return transfer_ != nullptr;
}

void CanEngine::Start(EmulatedBoard& board, uint8_t mode) {
  Settings s;
  const uint8_t t1 = board.Register(0x1A), t2 = board.Register(0x1B), t3 = board.Register(0x1C);
  const uint32_t quanta = 1u + ((t2 & 7) + 1u) + (((t2 >> 3) & 7) + 1u) + ((t3 & 7) + 1u);
  s.bitRate = 20000000u / (((t1 & 0x3F) + 1u) * quanta);
  s.filterEnables = board.Register(0x1D);
  for (int i = 0; i < 4; ++i) s.mskSel[i] = board.Register(static_cast<uint8_t>(0x1F + i));
  for (int i = 0; i < 3; ++i) s.masks[i] = Le32(board.Block(static_cast<uint8_t>(0x09 + i)));
  for (int i = 0; i < 8; ++i) s.filters[i] = Le32(board.Block(static_cast<uint8_t>(0x0C + i)));
  s.cprocon = board.Register(0x29);
  const std::vector<uint8_t> rx0 = board.Block(0x27), rx1 = board.Block(0x28);
  std::copy(rx0.begin(), rx0.begin() + std::min<size_t>(rx0.size(), 4), s.rxfc0.begin());
  std::copy(rx1.begin(), rx1.begin() + std::min<size_t>(rx1.size(), 4), s.rxfc1.begin());
  s.fc0 = board.Block(kFc0Block);
  s.fc1 = board.Block(kFc1Block);
  s.nBs = board.Register(0x60);
  *settings_ = s;
  transfer_.reset();
  toHost_.clear();
  busLog_.clear();
  running_ = true;
  mode_ = mode & 7;
  ticks_ = 0;
  board.SetRegister(kRegBusy, static_cast<uint8_t>(board.Register(kRegBusy) & ~1));
  for (auto& node : nodes_) {
    currentNode_ = node.get();
    node->OnStart(*this);
  }
  currentNode_ = nullptr;
  DeliverNodeFrames();
}

void CanEngine::OnImageSent(EmulatedBoard& /*board*/, uint8_t flags, const EventRecord& image) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!running_ || (flags & 0x0F) != 0) return;
  ChipSends(CanFrame::FromImage(image.data()), false);
  DeliverNodeFrames();
}

void CanEngine::OnPacket(EmulatedBoard& board, const uint8_t* packet, size_t length) {
  if (length == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  switch (packet[0]) {
    case kStart:
      if (length >= 3 && packet[2] == kFamilyCan) Start(board, packet[1]);
      break;
    case kStop:
      if (transfer_) EndTransfer(board);
      running_ = false;
      break;
    case kWriteBlock:
      if (running_ && length >= 4 + 16 && packet[1] == kFirstFrameBlock) {
        StartTransfer(board, std::vector<uint8_t>(packet + 4, packet + 20));
      }
      break;
    case kPoll:
      if (running_) Tick(board);
      FlushRecords(board);
      break;
    default:
      break;
  }
}

void CanEngine::Tick(EmulatedBoard& board) {
  ++ticks_;
  for (auto& node : nodes_) {
    currentNode_ = node.get();
    node->OnTick(*this);
  }
  currentNode_ = nullptr;
  DeliverNodeFrames();
  AdvanceTransfer(board);
  DeliverNodeFrames();
}

bool CanEngine::RateMatches(const CanNode& node) const {
  return node.BitRate() == 0 || node.BitRate() == settings_->bitRate;
}

void CanEngine::Transmit(const CanFrame& frame) { nodeOutbox_.emplace_back(currentNode_, frame); }

void CanEngine::SendErrorFrame() { ReportError(0x20, 0x00); }

void CanEngine::ReportError(uint8_t cintf0, uint8_t cintf1) {
  EventRecord r{};
  r[3] = 0x30;
  r[6] = cintf0;
  r[7] = cintf1;
  toHost_.push_back(r);
}

void CanEngine::DeliverNodeFrames() {
  // A node's answer may make another node answer; the bound keeps a chatty pair from spinning.
  for (int guard = 0; !nodeOutbox_.empty() && guard < 1024; ++guard) {
    auto [sender, frame] = nodeOutbox_.front();
    nodeOutbox_.pop_front();
    if (sender != nullptr && !RateMatches(*sender)) {
      ReportError(0x20, 0x00);
      continue;
    }
    busLog_.push_back(frame);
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

void CanEngine::ChipSends(const CanFrame& frame, bool report) {
  if (mode_ == 3) return;  // Listen: the chip never drives the bus
  if (mode_ == 2) {        // Loopback: only the chip itself sees its frames
    busLog_.push_back(frame);
    ChipReceives(frame);
    return;
  }
  bool rateError = false;
  for (auto& node : nodes_) rateError = rateError || !RateMatches(*node);
  if (rateError) {
    ReportError(0x20, 0x00);
    return;
  }
  busLog_.push_back(frame);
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
    const uint8_t select = (s.mskSel[n / 4] >> (2 * (n % 4))) & 3;
    // "None": every identifier bit and the frame type are compared.
    const uint32_t mask = select == 3 ? 0xFFFFFFFFu : s.masks[select];
    const uint32_t idBits = frame.extended ? 0xFFFFFFE3u : 0x0000FFE0u;
    if (((word ^ s.filters[n]) & mask & idBits) != 0) continue;
    if ((mask & 0x08) && ((s.filters[n] & 0x08) != 0) != frame.extended) continue;
    return n;
  }
  return -1;
}

void CanEngine::ChipReceives(const CanFrame& frame) {
  const int filter = AcceptingFilter(frame);
  if (filter < 0) return;
  toHost_.push_back(frame.ToImage());
  const Settings& s = *settings_;
  const int nae = s.AddressExtension();
  if (frame.dlc <= nae) return;
  const uint8_t pci = frame.data[static_cast<size_t>(nae)];
  // Flow control for our own transfer.
  if (transfer_ && transfer_->waitingFc && (pci >> 4) == 3 && frame.dlc >= nae + 3) {
    const uint8_t status = pci & 0x0F;
    Transfer& t = *transfer_;
    if (status == 0) {
      t.waitingFc = false;
      t.blockLeft = frame.data[static_cast<size_t>(nae + 1)];
      t.stMin = frame.data[static_cast<size_t>(nae + 2)];
      t.lastFrame = Clock::time_point{};
    } else if (status == 1) {
      t.deadline = Clock::now() + std::chrono::milliseconds(5 * s.nBs);
    } else {
      endTransferPending_ = true;
    }
    return;
  }
  // A First Frame for us: the automatic flow control of the group whose filter took it.
  if ((pci >> 4) == 1 && (s.cprocon & 0x80)) {
    const std::vector<uint8_t>* fc = nullptr;
    if ((s.cprocon & 0x20) && (s.rxfc0[0] & 0x0F) == filter) fc = &s.fc0;
    else if ((s.cprocon & 0x40) && (s.rxfc1[0] & 0x0F) == filter) fc = &s.fc1;
    if (fc != nullptr && fc->size() >= 16) pendingChipFrames_.push_back(CanFrame::FromImage(fc->data()));
  }
}

void CanEngine::StartTransfer(EmulatedBoard& board, const std::vector<uint8_t>& firstFrame) {
  auto t = std::make_unique<Transfer>();
  t->first = CanFrame::FromImage(firstFrame.data());
  t->buffer = board.Data(kLongBufferTarget);
  t->total = std::min<size_t>(board.Register(kRegCount), t->buffer.size());
  t->deadline = Clock::now() + std::chrono::milliseconds(5 * settings_->nBs);
  transfer_ = std::move(t);
  board.SetRegister(kRegBusy, static_cast<uint8_t>(board.Register(kRegBusy) | 1));
  ChipSends(transfer_->first, false);  // the host logs the First Frame itself
  DeliverNodeFrames();
  if (transfer_ && transfer_->total == 0) EndTransfer(board);
}

void CanEngine::EndTransfer(EmulatedBoard& board) {
  transfer_.reset();
  board.SetRegister(kRegBusy, static_cast<uint8_t>(board.Register(kRegBusy) & ~1));
}

void CanEngine::AdvanceTransfer(EmulatedBoard& board) {
  for (const CanFrame& frame : pendingChipFrames_) ChipSends(frame, true);
  pendingChipFrames_.clear();
  if (!transfer_) return;
  if (endTransferPending_) {  // the receiver reported an overflow
    endTransferPending_ = false;
    ReportError(0x00, 0x01);
    EndTransfer(board);
    return;
  }
  Transfer& t = *transfer_;
  const Clock::time_point now = Clock::now();
  if (t.waitingFc) {
    if (now >= t.deadline) {
      ReportError(0x00, 0x01);
      EndTransfer(board);
    }
    return;
  }
  const int nae = settings_->AddressExtension();
  const size_t room = static_cast<size_t>(7 - nae);
  for (int sent = 0; sent < kFramesPerTick && !t.waitingFc && t.sent < t.total; ++sent) {
    if (t.stMin != 0 && t.lastFrame != Clock::time_point{} && now - t.lastFrame < StMinDuration(t.stMin)) break;
    CanFrame cf;
    cf.id = t.first.id;
    cf.extended = t.first.extended;
    size_t i = 0;
    if (nae) cf.data[i++] = t.first.data[0];
    cf.data[i++] = static_cast<uint8_t>(0x20 | (t.sequence & 0x0F));
    const size_t n = std::min(room, t.total - t.sent);
    std::copy(t.buffer.begin() + static_cast<std::ptrdiff_t>(t.sent),
              t.buffer.begin() + static_cast<std::ptrdiff_t>(t.sent + n), cf.data.begin() + static_cast<std::ptrdiff_t>(i));
    cf.dlc = static_cast<uint8_t>(i + n);
    t.sent += n;
    t.sequence = static_cast<uint8_t>((t.sequence + 1) & 0x0F);
    t.lastFrame = now;
    ChipSends(cf, true);
    if (t.blockLeft > 0 && --t.blockLeft == 0 && t.sent < t.total) {
      t.waitingFc = true;
      t.deadline = now + std::chrono::milliseconds(5 * settings_->nBs);
    }
    if (t.stMin != 0) break;  // one frame per exchange when the receiver asks for a gap
  }
  if (transfer_ && transfer_->sent >= transfer_->total) EndTransfer(board);
}

void CanEngine::FlushRecords(EmulatedBoard& board) {
  if (toHost_.empty() || board.QueuedBusItems() != 0) return;
  std::vector<EventRecord> records;
  while (!toHost_.empty() && records.size() < kRecordsPerReply) {
    records.push_back(toHost_.front());
    toHost_.pop_front();
  }
  board.QueueEventRecords(records);
}

std::shared_ptr<BusPeer> MakeCanBusPeer() {
  auto engine = std::make_shared<CanEngine>();
  engine->AddNode(std::make_shared<ObdEcuNode>());
  return engine;
}

}  // namespace vq::emu
