// The emulated board's model and the seven entry points over it. One lock (recursive, so that a
// predicate or a peer may call back into the boards) guards every board and the handle table;
// blocking reads wait on one condition variable that every change signals.
#include "usb/emulated/emulated_board.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>

namespace vq::emu {

namespace {

using Clock = std::chrono::steady_clock;
using Lock = std::unique_lock<std::recursive_mutex>;

constexpr size_t kMaxReply = 268;
constexpr size_t kReplyHead = 4;
constexpr size_t kShortReply = 64;
constexpr size_t kMaxRecordsPerReply = 16;
constexpr size_t kRecordSize = 16;
constexpr size_t kImageOffset = 4;

constexpr const char* kVidPid = "vid_04d8&pid_000c";
constexpr const char* kEndpoint = "\\MCHP_EP1";

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool EqualsNoCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  for (; *a && *b; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

}  // namespace

// ---- Board state --------------------------------------------------------------------------

struct BusItem {
  enum class Kind { kByteFrame, kRecords, kRaw } kind = Kind::kByteFrame;
  uint16_t header = 0;
  std::vector<uint8_t> bytes;        // byte frame or raw reply
  std::vector<EventRecord> records;  // event records
  size_t nextRecord = 0;             // records before it went out in earlier replies
};

// A reply waiting in the board's read queue. Exchange replies are built when a read takes them, so
// that whatever the bus side queued up to that moment goes out.
struct PendingReply {
  bool exchange = false;
  bool txDone = false;
  std::vector<uint8_t> bytes;  // fixed replies (identity, register read)
};

struct Fault {
  uint64_t attempt = 0;  // the write or read number that fails
  FaultKind kind = FaultKind::kFailAtOnce;
};

struct RegisterOverride {
  uint8_t value = 0;
  int reads = 0;
};

struct EmulatedBoard::State {
  uint8_t chipId = kDefaultChipId;
  uint8_t version = kDefaultVersion;
  std::array<uint8_t, 256> registers{};
  std::map<uint8_t, std::vector<uint8_t>> blocks;
  std::map<uint8_t, std::vector<uint8_t>> data;
  std::deque<FifoFrame> fifo;             // the newest kPacketLogWindow frames
  std::deque<TransmittedImage> images;    // the newest kPacketLogWindow images
  std::array<uint8_t, 256> table{};
  bool engineRunning = false;
  uint8_t engineMode = 0;
  uint8_t engineFamily = 0;

  // The packet log, kept compact and bounded: all bytes end to end, one entry per run of equal
  // packets (a worker's idle polls are one entry however long they go on), and entries only for
  // the newest kPacketLogWindow runs at least (at most twice as many are held: the oldest are
  // dropped a window at a time).
  struct LogEntry {
    size_t start = 0;   // in logBytes
    size_t length = 0;
    size_t repeat = 1;  // the same packet written this many times in a row
  };
  bool logging = true;
  std::vector<uint8_t> logBytes;
  std::vector<LogEntry> logEntries;
  size_t logDroppedEntries = 0;  // entries dropped since the last clear
  size_t logHeldPackets = 0;     // packets of the held entries
  size_t logTotal = 0;           // packets logged since the last clear
  uint64_t logClears = 0;        // changes at every clear
  size_t readCount = 0;
  size_t waitingReads = 0;

  std::deque<BusItem> bus;
  bool protectionTripped = false;
  std::shared_ptr<BusPeer> peer;
  bool echoSentJ1850 = true;
  std::deque<PendingReply> replies;

  std::map<uint8_t, RegisterOverride> overrides;
  uint64_t writeAttempts = 0;
  uint64_t readAttempts = 0;
  std::vector<Fault> writeFaults;
  std::vector<Fault> readFaults;
  bool holdReads = false;
  bool plugged = true;
  // Changes at every reset and unplug, so that a read that waited across one leaves the new
  // state's counters alone.
  uint64_t epoch = 0;

  std::vector<uint8_t> EntryPacket(const LogEntry& e) const {
    return std::vector<uint8_t>(logBytes.begin() + static_cast<std::ptrdiff_t>(e.start),
                                logBytes.begin() + static_cast<std::ptrdiff_t>(e.start + e.length));
  }
  // The newest `n` packets held, oldest first.
  std::vector<std::vector<uint8_t>> LastPackets(size_t n) const {
    n = std::min(n, logHeldPackets);
    std::vector<std::vector<uint8_t>> packets(n);
    size_t fill = n;
    for (size_t i = logEntries.size(); i > 0 && fill > 0; --i) {
      const LogEntry& e = logEntries[i - 1];
      const std::vector<uint8_t> packet = EntryPacket(e);
      for (size_t r = 0; r < e.repeat && fill > 0; ++r) packets[--fill] = packet;
    }
    return packets;
  }
  void LogWrite(const uint8_t* bytes, size_t length) {
    ++logTotal;
    ++logHeldPackets;
    if (!logEntries.empty()) {
      LogEntry& last = logEntries.back();
      if (last.length == length && std::equal(bytes, bytes + length, logBytes.begin() +
                                                                          static_cast<std::ptrdiff_t>(last.start))) {
        ++last.repeat;
        return;
      }
    }
    if (logEntries.size() >= 2 * kPacketLogWindow) {
      // Keep the newest window: amortised constant time per entry.
      const size_t drop = logEntries.size() - kPacketLogWindow;
      const size_t dropBytes = logEntries[drop].start;
      for (size_t i = 0; i < drop; ++i) logHeldPackets -= logEntries[i].repeat;
      logBytes.erase(logBytes.begin(), logBytes.begin() + static_cast<std::ptrdiff_t>(dropBytes));
      logEntries.erase(logEntries.begin(), logEntries.begin() + static_cast<std::ptrdiff_t>(drop));
      for (LogEntry& e : logEntries) e.start -= dropBytes;
      logDroppedEntries += drop;
    }
    logEntries.push_back(LogEntry{logBytes.size(), length, 1});
    logBytes.insert(logBytes.end(), bytes, bytes + length);
  }
};

namespace {

struct HandleEntry {
  EmulatedBoard* board = nullptr;
  uint32_t direction = 0;
  bool dead = false;  // its board was unplugged: every call fails until it is closed
};

struct Registry {
  Registry() { boards.push_back(std::make_unique<EmulatedBoard>()); }

  std::recursive_mutex mutex;
  std::condition_variable_any changed;
  std::vector<std::unique_ptr<EmulatedBoard>> boards;
  std::map<uintptr_t, HandleEntry> handles;
  uintptr_t nextHandle = 0x5A000;
  int latencyMs = kDefaultLatencyMs;
  int faultTimeoutMs = 10;
  PeerFactory makePeer;  // the last ResetBoards' factory
};

// Destroyed with the process or when the drop-in library is unloaded; by then every worker has
// been joined.
Registry& Reg() {
  static Registry registry;
  return registry;
}

Lock Locked() { return Lock(Reg().mutex); }

void Notify() { Reg().changed.notify_all(); }

void ResetState(EmulatedBoard::State& s, const PeerFactory& makePeer) {
  uint64_t epoch = s.epoch + 1;
  s = EmulatedBoard::State{};
  s.epoch = epoch;
  if (makePeer) s.peer = makePeer();
}

bool BoardExists(const EmulatedBoard* board) {
  for (auto& b : Reg().boards) {
    if (b.get() == board) return true;
  }
  return false;
}

// The fault scripted for this attempt, removed from the list.
std::optional<FaultKind> TakeFault(std::vector<Fault>& faults, uint64_t attempt) {
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (it->attempt == attempt) {
      FaultKind kind = it->kind;
      faults.erase(it);
      return kind;
    }
  }
  return std::nullopt;
}

// The live entry of a handle of the given direction, or nullptr.
HandleEntry* FindHandle(void* handle, uint32_t direction) {
  auto& handles = Reg().handles;
  auto it = handles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == handles.end() || it->second.dead || it->second.direction != direction) return nullptr;
  if (!it->second.board->state().plugged) return nullptr;
  return &it->second;
}

void KillHandlesOf(EmulatedBoard* board) {
  for (auto& [value, entry] : Reg().handles) {
    if (entry.board == board) entry.dead = true;
  }
}

// Waits at most `ms` (lock released meanwhile) or until `stop` holds.
template <typename Pred>
void WaitFor(Lock& lock, int ms, Pred stop) {
  if (ms <= 0) return;
  Reg().changed.wait_for(lock, std::chrono::milliseconds(ms), stop);
}

int FaultWaitMs(uint32_t callTimeoutMs) {
  int configured = Reg().faultTimeoutMs;
  if (configured < 0) return static_cast<int>(callTimeoutMs);
  return static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(configured), callTimeoutMs));
}

// What a processed packet asks of the bus peer, told after the lock is released.
struct PeerNote {
  enum class Kind { kNone, kFrame, kImage, kRaw } kind = Kind::kNone;
  uint16_t header = 0;
  uint8_t flags = 0;
  std::vector<uint8_t> bytes;
  EventRecord image{};
};

std::vector<uint8_t> ShortReply(uint8_t command) {
  std::vector<uint8_t> reply(kShortReply, 0);
  reply[0] = command;
  return reply;
}

// The firmware's handling of one packet (lock held).
PeerNote Process(EmulatedBoard::State& s, const uint8_t* p, size_t n) {
  PeerNote note;
  if (n == 0) return note;
  switch (p[0]) {
    case 0x00: {  // identity
      std::vector<uint8_t> reply = ShortReply(0x00);
      reply[4] = s.chipId;
      reply[5] = s.version;
      s.replies.push_back(PendingReply{false, false, std::move(reply)});
      break;
    }
    case 0x50: {  // read register
      if (n < 2) break;
      uint8_t value = s.registers[p[1]];
      auto it = s.overrides.find(p[1]);
      if (it != s.overrides.end()) {
        value = it->second.value;
        if (--it->second.reads <= 0) s.overrides.erase(it);
      }
      std::vector<uint8_t> reply = ShortReply(0x50);
      reply[2] = value;
      s.replies.push_back(PendingReply{false, false, std::move(reply)});
      break;
    }
    case 0x52:  // write register
      if (n >= 3) s.registers[p[1]] = p[2];
      break;
    case 0x54: {  // write block: count in byte 2, bounded by what was written
      if (n < 4) break;
      size_t count = std::min<size_t>(p[2], n - 4);
      s.blocks[p[1]] = std::vector<uint8_t>(p + 4, p + 4 + count);
      break;
    }
    case 0x55:  // one table byte
      if (n >= 4) s.table[p[2]] = p[3];
      break;
    case 0x57: {  // write data: 16-bit length, bounded by what was written
      if (n < 4) break;
      size_t length = std::min<size_t>(Le16(p + 2), n - 4);
      s.data[p[1]] = std::vector<uint8_t>(p + 4, p + 4 + length);
      if (p[1] == 0x3F && length >= 2) {
        FifoFrame frame;
        frame.header = Le16(p + 4);
        frame.bytes.assign(p + 6, p + 4 + length);
        KeepNewest(s.fifo, frame);
        note.kind = PeerNote::Kind::kFrame;
        note.header = frame.header;
        note.bytes = std::move(frame.bytes);
      }
      break;
    }
    case 0x60: {  // raw UART bytes
      if (n < 4) break;
      size_t length = std::min<size_t>(Le16(p + 2), n - 4);
      note.kind = PeerNote::Kind::kRaw;
      note.bytes.assign(p + 4, p + 4 + length);
      break;  // no reply: the host logs the bytes as written and polls for what comes back
    }
    case 0xA0: {  // poll, or transmit when bit 7 of byte 1 is set and the image is there
      bool taken = n >= kImageOffset + kRecordSize && (p[1] & 0x80);
      if (taken) {
        TransmittedImage image;
        image.flags = p[1];
        std::copy(p + kImageOffset, p + kImageOffset + kRecordSize, image.image.begin());
        KeepNewest(s.images, image);
        if ((p[1] & 0x0F) == 2 && s.echoSentJ1850) {
          // The chip reports a sent J1850 frame as a kind-2 event with "received" clear.
          EventRecord echo = image.image;
          echo[0] &= 0x7F;
          echo[3] = static_cast<uint8_t>((echo[3] & 0x0F) | 0x20);
          BusItem item;
          item.kind = BusItem::Kind::kRecords;
          item.records.push_back(echo);
          s.bus.push_back(std::move(item));
        }
        note.kind = PeerNote::Kind::kImage;
        note.flags = image.flags;
        note.image = image.image;
      }
      s.replies.push_back(PendingReply{true, taken, {}});
      break;
    }
    case 0xB1:  // start
      if (n >= 3) {
        s.engineRunning = true;
        s.engineMode = p[1];
        s.engineFamily = p[2];
      }
      break;
    case 0xB2:  // stop
      s.engineRunning = false;
      break;
    default:  // 'V', wake and anything else: logged only
      break;
  }
  return note;
}

// An exchange reply: flags, then one bus item (lock held).
std::vector<uint8_t> BuildExchangeReply(EmulatedBoard::State& s, bool txDone) {
  if (!s.bus.empty() && s.bus.front().kind == BusItem::Kind::kRaw) {
    std::vector<uint8_t> raw = std::move(s.bus.front().bytes);
    s.bus.pop_front();
    return raw;
  }
  std::vector<uint8_t> reply(kReplyHead, 0);
  uint8_t flags = txDone ? 0x80 : 0x00;
  if (s.protectionTripped) {
    flags |= 0x08;
    s.protectionTripped = false;
  }
  uint16_t word = 0;
  if (!s.bus.empty()) {
    BusItem& item = s.bus.front();
    if (item.kind == BusItem::Kind::kByteFrame) {
      flags |= 0x10;
      word = item.header;
      size_t count = std::min(item.bytes.size(), kMaxReply - kReplyHead);
      reply.insert(reply.end(), item.bytes.begin(), item.bytes.begin() + count);
      s.bus.pop_front();
    } else {
      // The records go out in order from where the last reply stopped: constant time per record
      // however many are queued.
      const size_t count = std::min(item.records.size() - item.nextRecord, kMaxRecordsPerReply);
      reply.resize(kReplyHead + count * kRecordSize);
      for (size_t i = 0; i < count; ++i) {
        std::memcpy(reply.data() + kReplyHead + i * kRecordSize, item.records[item.nextRecord + i].data(),
                    kRecordSize);
      }
      word = static_cast<uint16_t>(count);
      item.nextRecord += count;
      if (item.nextRecord >= item.records.size()) s.bus.pop_front();
    }
  }
  reply[1] = flags;
  reply[2] = static_cast<uint8_t>(word & 0xFF);
  reply[3] = static_cast<uint8_t>(word >> 8);
  return reply;
}

void TellPeer(EmulatedBoard& board, const std::shared_ptr<BusPeer>& peer, const PeerNote& note) {
  if (!peer) return;
  switch (note.kind) {
    case PeerNote::Kind::kFrame:
      peer->OnFrameSent(board, note.header, note.bytes);
      break;
    case PeerNote::Kind::kImage:
      peer->OnImageSent(board, note.flags, note.image);
      break;
    case PeerNote::Kind::kRaw:
      peer->OnRawBytesSent(board, note.bytes);
      break;
    case PeerNote::Kind::kNone:
      break;
  }
}

// ---- Entry points -------------------------------------------------------------------------

uint32_t EmuGetDllVersion() { return kEmulatedDllVersion; }

uint32_t EmuGetDeviceCount(const char* vidPid) {
  if (!EqualsNoCase(vidPid, kVidPid)) return 0;
  Lock lock = Locked();
  uint32_t count = 0;
  for (auto& board : Reg().boards) count += board->state().plugged ? 1 : 0;
  return count;
}

void* EmuOpen(uint32_t instance, const char* vidPid, const char* endpoint, uint32_t direction, uint32_t) {
  if (!EqualsNoCase(vidPid, kVidPid) || !EqualsNoCase(endpoint, kEndpoint)) return MPUSB_INVALID_HANDLE;
  if (direction != MPUSB_DIRECTION_WRITE && direction != MPUSB_DIRECTION_READ) return MPUSB_INVALID_HANDLE;
  Lock lock = Locked();
  Registry& r = Reg();
  uint32_t index = 0;
  for (auto& board : r.boards) {
    if (!board->state().plugged) continue;
    if (index++ == instance) {
      uintptr_t value = r.nextHandle;
      r.nextHandle += 0x10;
      r.handles[value] = HandleEntry{board.get(), direction, false};
      return reinterpret_cast<void*>(value);
    }
  }
  return MPUSB_INVALID_HANDLE;
}

uint32_t EmuWrite(void* handle, const void* data, uint32_t length, uint32_t* sent, uint32_t timeoutMs) {
  if (sent) *sent = 0;
  if (data == nullptr && length > 0) return 0;
  Lock lock = Locked();
  HandleEntry* entry = FindHandle(handle, MPUSB_DIRECTION_WRITE);
  if (!entry) return 0;
  EmulatedBoard& board = *entry->board;
  EmulatedBoard::State& s = board.state();
  if (auto fault = TakeFault(s.writeFaults, ++s.writeAttempts)) {
    if (*fault == FaultKind::kTimeOut) {
      WaitFor(lock, FaultWaitMs(timeoutMs), [&] { return FindHandle(handle, MPUSB_DIRECTION_WRITE) == nullptr; });
    }
    return 0;
  }
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (s.logging) s.LogWrite(bytes, length);
  PeerNote note = Process(s, bytes, length);
  std::shared_ptr<BusPeer> peer = s.peer;
  Notify();
  lock.unlock();
  TellPeer(board, peer, note);
  if (peer) peer->OnPacket(board, bytes, length);
  if (sent) *sent = length;
  return 1;
}

uint32_t EmuRead(void* handle, void* data, uint32_t length, uint32_t* received, uint32_t timeoutMs) {
  if (received) *received = 0;
  if (data == nullptr && length > 0) return 0;
  Lock lock = Locked();
  Registry& r = Reg();
  HandleEntry* entry = FindHandle(handle, MPUSB_DIRECTION_READ);
  if (!entry) return 0;
  EmulatedBoard* board = entry->board;
  // The handle is looked up again after every wait: the board may be unplugged or reset meanwhile.
  auto alive = [&] { return FindHandle(handle, MPUSB_DIRECTION_READ) != nullptr; };
  // A lost reply was sent by the board all the same: what it carried from the bus is gone too.
  auto dropNextReply = [&] {
    EmulatedBoard::State& s = board->state();
    if (s.replies.empty()) return;
    PendingReply lost = std::move(s.replies.front());
    s.replies.pop_front();
    if (lost.exchange) BuildExchangeReply(s, lost.txDone);
  };

  if (auto fault = TakeFault(board->state().readFaults, ++board->state().readAttempts)) {
    if (*fault == FaultKind::kTimeOut) WaitFor(lock, FaultWaitMs(timeoutMs), [&] { return !alive(); });
    if (alive()) dropNextReply();
    return 0;
  }

  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  const uint64_t epoch = board->state().epoch;
  // The board may be reset, unplugged or even removed while this read waits: after every wait,
  // touch its state only when it is still the same board in the same epoch.
  auto sameBoard = [&] { return BoardExists(board) && board->state().epoch == epoch; };
  ++board->state().waitingReads;
  Notify();
  bool ready = r.changed.wait_until(lock, deadline, [&] {
    return !alive() || (!board->state().holdReads && !board->state().replies.empty());
  });
  if (!sameBoard()) return 0;
  --board->state().waitingReads;
  if (!alive()) return 0;
  if (!ready) {
    dropNextReply();
    return 0;
  }
  if (r.latencyMs > 0) {
    WaitFor(lock, r.latencyMs, [&] { return !alive(); });
    if (!sameBoard() || !alive() || board->state().replies.empty()) return 0;
  }

  EmulatedBoard::State& s = board->state();
  PendingReply pending = std::move(s.replies.front());
  s.replies.pop_front();
  std::vector<uint8_t> reply = pending.exchange ? BuildExchangeReply(s, pending.txDone) : std::move(pending.bytes);
  uint32_t count = static_cast<uint32_t>(std::min<size_t>(reply.size(), length));
  if (count > 0) std::memcpy(data, reply.data(), count);
  if (received) *received = count;
  ++s.readCount;
  Notify();
  return 1;
}

uint32_t EmuClose(void* handle) {
  Lock lock = Locked();
  auto& handles = Reg().handles;
  auto it = handles.find(reinterpret_cast<uintptr_t>(handle));
  if (it == handles.end()) return 0;
  bool wasLive = !it->second.dead && it->second.board->state().plugged;
  handles.erase(it);
  Notify();
  return wasLive ? 1 : 0;
}

}  // namespace

// ---- EmulatedBoard ------------------------------------------------------------------------

EmulatedBoard::EmulatedBoard() : state_(std::make_unique<State>()) { ResetState(*state_, nullptr); }

void EmulatedBoard::SetIdentity(uint8_t chipId, uint8_t version) {
  Lock lock = Locked();
  state_->chipId = chipId;
  state_->version = version;
}
uint8_t EmulatedBoard::ChipId() const {
  Lock lock = Locked();
  return state_->chipId;
}
uint8_t EmulatedBoard::Version() const {
  Lock lock = Locked();
  return state_->version;
}
uint8_t EmulatedBoard::Register(uint8_t reg) const {
  Lock lock = Locked();
  return state_->registers[reg];
}
void EmulatedBoard::SetRegister(uint8_t reg, uint8_t value) {
  Lock lock = Locked();
  state_->registers[reg] = value;
}
std::vector<uint8_t> EmulatedBoard::Block(uint8_t block) const {
  Lock lock = Locked();
  auto it = state_->blocks.find(block);
  return it == state_->blocks.end() ? std::vector<uint8_t>{} : it->second;
}
std::vector<uint8_t> EmulatedBoard::Data(uint8_t target) const {
  Lock lock = Locked();
  auto it = state_->data.find(target);
  return it == state_->data.end() ? std::vector<uint8_t>{} : it->second;
}
std::vector<FifoFrame> EmulatedBoard::FifoFrames() const {
  Lock lock = Locked();
  return std::vector<FifoFrame>(state_->fifo.begin(), state_->fifo.end());
}
std::vector<TransmittedImage> EmulatedBoard::TransmittedImages() const {
  Lock lock = Locked();
  return std::vector<TransmittedImage>(state_->images.begin(), state_->images.end());
}
uint8_t EmulatedBoard::TableByte(uint8_t index) const {
  Lock lock = Locked();
  return state_->table[index];
}
bool EmulatedBoard::EngineRunning() const {
  Lock lock = Locked();
  return state_->engineRunning;
}
uint8_t EmulatedBoard::EngineMode() const {
  Lock lock = Locked();
  return state_->engineMode;
}
uint8_t EmulatedBoard::EngineFamily() const {
  Lock lock = Locked();
  return state_->engineFamily;
}

std::vector<std::vector<uint8_t>> EmulatedBoard::WrittenPackets() const {
  Lock lock = Locked();
  return state_->LastPackets(state_->logHeldPackets);
}
std::vector<std::vector<uint8_t>> EmulatedBoard::LastPackets(size_t n) const {
  Lock lock = Locked();
  return state_->LastPackets(n);
}
size_t EmulatedBoard::WrittenCount() const {
  Lock lock = Locked();
  return state_->logTotal;
}
void EmulatedBoard::ClearLog() {
  Lock lock = Locked();
  state_->logBytes.clear();
  state_->logEntries.clear();
  state_->logDroppedEntries = 0;
  state_->logHeldPackets = 0;
  state_->logTotal = 0;
  ++state_->logClears;
  state_->fifo.clear();
  state_->images.clear();
}
bool EmulatedBoard::WaitForWrite(const std::function<bool(const std::vector<uint8_t>&)>& predicate, int timeoutMs) {
  Lock lock = Locked();
  // Entries looked at, numbered since the last clear; a repeat of an entry already looked at is the
  // same packet again.
  size_t scanned = 0;
  uint64_t clears = state_->logClears;
  auto found = [&] {
    const EmulatedBoard::State& s = *state_;
    if (s.logClears != clears) {
      clears = s.logClears;
      scanned = 0;
    }
    if (scanned < s.logDroppedEntries) scanned = s.logDroppedEntries;  // dropped unseen
    for (; scanned < s.logDroppedEntries + s.logEntries.size(); ++scanned) {
      if (predicate(s.EntryPacket(s.logEntries[scanned - s.logDroppedEntries]))) return true;
    }
    return false;
  };
  return Reg().changed.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)), found);
}
bool EmulatedBoard::WaitForWriteCount(size_t count, int timeoutMs) {
  Lock lock = Locked();
  return Reg().changed.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                                [&] { return state_->logTotal >= count; });
}
size_t EmulatedBoard::ReadCount() const {
  Lock lock = Locked();
  return state_->readCount;
}
bool EmulatedBoard::WaitForReadCount(size_t count, int timeoutMs) {
  Lock lock = Locked();
  return Reg().changed.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                                [&] { return state_->readCount >= count; });
}
size_t EmulatedBoard::WaitingReads() const {
  Lock lock = Locked();
  return state_->waitingReads;
}
bool EmulatedBoard::WaitForWaitingRead(int timeoutMs) {
  Lock lock = Locked();
  return Reg().changed.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)),
                                [&] { return state_->waitingReads > 0; });
}
void EmulatedBoard::SetPacketLogging(bool on) {
  Lock lock = Locked();
  state_->logging = on;
}

void EmulatedBoard::QueueByteFrame(uint16_t header, const std::vector<uint8_t>& bytes) {
  Lock lock = Locked();
  BusItem item;
  item.kind = BusItem::Kind::kByteFrame;
  item.header = header;
  item.bytes = bytes;
  state_->bus.push_back(std::move(item));
  Notify();
}
void EmulatedBoard::QueueEventRecords(const std::vector<EventRecord>& records) {
  if (records.empty()) return;
  Lock lock = Locked();
  BusItem item;
  item.kind = BusItem::Kind::kRecords;
  item.records = records;
  state_->bus.push_back(std::move(item));
  Notify();
}
void EmulatedBoard::QueueRawReply(const std::vector<uint8_t>& reply) {
  Lock lock = Locked();
  BusItem item;
  item.kind = BusItem::Kind::kRaw;
  item.bytes = reply;
  state_->bus.push_back(std::move(item));
  Notify();
}
size_t EmulatedBoard::QueuedBusItems() const {
  Lock lock = Locked();
  return state_->bus.size();
}
void EmulatedBoard::TripProtection() {
  Lock lock = Locked();
  state_->protectionTripped = true;
}
void EmulatedBoard::SetPeer(std::shared_ptr<BusPeer> peer) {
  Lock lock = Locked();
  state_->peer = std::move(peer);
}
std::shared_ptr<BusPeer> EmulatedBoard::Peer() const {
  Lock lock = Locked();
  return state_->peer;
}
void EmulatedBoard::SetEchoSentJ1850(bool on) {
  Lock lock = Locked();
  state_->echoSentJ1850 = on;
}

void EmulatedBoard::MakeRegisterBusy(uint8_t reg, uint8_t value, int reads) {
  Lock lock = Locked();
  if (reads <= 0) {
    state_->overrides.erase(reg);
  } else {
    state_->overrides[reg] = RegisterOverride{value, reads};
  }
}
void EmulatedBoard::FailWrite(int nth, FaultKind kind) {
  if (nth < 1) return;
  Lock lock = Locked();
  state_->writeFaults.push_back(Fault{state_->writeAttempts + static_cast<uint64_t>(nth), kind});
}
void EmulatedBoard::FailRead(int nth, FaultKind kind) {
  if (nth < 1) return;
  Lock lock = Locked();
  state_->readFaults.push_back(Fault{state_->readAttempts + static_cast<uint64_t>(nth), kind});
}
void EmulatedBoard::HoldReads(bool hold) {
  Lock lock = Locked();
  state_->holdReads = hold;
  Notify();
}
void EmulatedBoard::Unplug() {
  Lock lock = Locked();
  state_->plugged = false;
  state_->replies.clear();
  state_->waitingReads = 0;
  ++state_->epoch;
  KillHandlesOf(this);
  Notify();
}
void EmulatedBoard::Plug() {
  Lock lock = Locked();
  state_->plugged = true;
  Notify();
}
bool EmulatedBoard::Plugged() const {
  Lock lock = Locked();
  return state_->plugged;
}

// ---- The boards ---------------------------------------------------------------------------

void ResetBoards(PeerFactory makePeer) {
  Lock lock = Locked();
  Registry& r = Reg();
  r.handles.clear();  // readers waiting on any board wake, find their handle gone and fail
  r.boards.resize(1);
  r.makePeer = std::move(makePeer);
  ResetState(r.boards[0]->state(), r.makePeer);
  r.latencyMs = kDefaultLatencyMs;
  r.faultTimeoutMs = 10;
  Notify();
}

size_t AttachBoard() {
  Lock lock = Locked();
  auto board = std::make_unique<EmulatedBoard>();
  if (Reg().makePeer) board->state().peer = Reg().makePeer();
  Reg().boards.push_back(std::move(board));
  Notify();
  return Reg().boards.size() - 1;
}

EmulatedBoard& Board(size_t index) {
  Lock lock = Locked();
  auto& boards = Reg().boards;
  return *boards.at(index);
}

size_t BoardCount() {
  Lock lock = Locked();
  return Reg().boards.size();
}

void SetLatencyMs(int ms) {
  Lock lock = Locked();
  Reg().latencyMs = std::max(ms, 0);
}
int LatencyMs() {
  Lock lock = Locked();
  return Reg().latencyMs;
}
void SetFaultTimeoutMs(int ms) {
  Lock lock = Locked();
  Reg().faultTimeoutMs = ms;
}

size_t OpenHandleCount() {
  Lock lock = Locked();
  return Reg().handles.size();
}

MpusbEntryPoints EntryPoints() {
  return MpusbEntryPoints{EmuGetDllVersion, EmuGetDeviceCount, EmuOpen, EmuWrite, EmuRead, EmuRead, EmuClose};
}

}  // namespace vq::emu
