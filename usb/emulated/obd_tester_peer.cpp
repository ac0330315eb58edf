/*
 * Emulates an OBD tester driven entirely by host packets. OnPacket takes the link from the UART
 * start packet and starts over on a rearm write to register 0x2C. It also treats each 0xA0 poll as
 * a clock tick. Tick first queues the initialisation as received frames, then lets RequestPacing
 * decide when SendNext sends the next request. OnFrameSent collects the frames the host transmits
 * into the newest Exchange, checks them, and tells the pacing when the answer is complete. All
 * state is guarded by mutex_, and the getters return copies.
 */
#include "usb/emulated/obd_tester_peer.h"

#include <algorithm>

#include "usb/include/kline_frame_header.h"

namespace vq::emu {

namespace {

constexpr uint8_t kTesterAddress = 0xF1;
constexpr uint8_t kFunctionalAddress = 0x33;
constexpr uint8_t kFiveBaudAddress = 0x33;
constexpr uint8_t kSyncByte = 0x55;
constexpr uint8_t kModeIso9141 = 0xC3;
constexpr uint8_t kModeIso14230 = 0xC1;
constexpr uint8_t kEngineUart = 0x02;
constexpr uint8_t kEcuBlock = 0x2E;
constexpr uint8_t kRegEcuRearm = 0x2C;

// Sums the first count bytes modulo 256. It both builds checksums and checks them, with count
// minus 1 leaving out the received checksum.
uint8_t Sum(const std::vector<uint8_t>& bytes, size_t count) {
  uint8_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

// The tester's frames are well formed: the chip's check passes them.
uint16_t ReceivedHeader(size_t count, uint8_t initKind) { return KLineHeaderWord(count, initKind); }

}  // namespace

std::vector<std::vector<uint8_t>> ObdTesterPeer::DefaultRequests() {
  return {{0x01, 0x0C}, {0x01, 0x0D}, {0x09, 0x02}, {0x22, 0xF1, 0x90}};
}

ObdTesterPeer::ObdTesterPeer(std::vector<std::vector<uint8_t>> requests) : requests_(std::move(requests)) {}

// An ISO 9141 frame gets the fixed header 68 6A F1. An ISO 14230 frame gets a format byte of 0xC0
// plus the data length. For example, {0x01, 0x0C} becomes C2 33 F1 01 0C with checksum 0xF3.
std::vector<uint8_t> ObdTesterPeer::RequestFrame(Link link, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> frame;
  if (link == Link::kIso9141) {
    frame = {0x68, 0x6A, kTesterAddress};
  } else {
    frame = {static_cast<uint8_t>(0xC0 | (data.size() & 0x3F)), kFunctionalAddress, kTesterAddress};
  }
  frame.insert(frame.end(), data.begin(), data.end());
  frame.push_back(Sum(frame, frame.size()));
  return frame;
}

void ObdTesterPeer::SetQuietPolls(int polls) {
  std::lock_guard<std::mutex> lock(mutex_);
  pacing_.SetQuietPolls(polls);
}

void ObdTesterPeer::SetFast(std::vector<size_t> framesPerAnswer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answerFrames_ = std::move(framesPerAnswer);
  pacing_.SetFast(true);
}

std::shared_ptr<BusPeer> ObdTesterPeer::MakeRepeating() {
  auto tester = std::make_shared<ObdTesterPeer>();
  tester->SetRepeatAfterRearm(true);
  return tester;
}

void ObdTesterPeer::SetRepeatAfterRearm(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  repeat_ = on;
}

void ObdTesterPeer::OnPacket(EmulatedBoard& board, const uint8_t* packet, size_t length) {
  // A rearm counts only when repeat is on, a link is known and the value written equals the start
  // mode. The request list starts over, but exchanges_ is kept, so the record grows with every
  // round.
  if (length >= 3 && packet[0] == 0x52 && packet[1] == kRegEcuRearm) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (repeat_ && link_ != Link::kNone && packet[2] == mode_) {
      initialised_ = false;  // the chip waits for a new initialisation: the tester starts over
      started_ = true;
      pacing_.Abandon();
      next_ = 0;
    }
    return;
  }
  // Block 0x2E is read at the start packet. Its byte 0 set to 0x01 selects fast initialisation,
  // but only for ISO 14230.
  if (length >= 3 && packet[0] == 0xB1 && packet[2] == kEngineUart) {
    std::lock_guard<std::mutex> lock(mutex_);
    mode_ = packet[1];
    const std::vector<uint8_t> block = board.Block(kEcuBlock);
    const bool fast = block.size() >= 1 && block[0] == 0x01;
    link_ = packet[1] == kModeIso9141 ? Link::kIso9141
            : packet[1] == kModeIso14230 ? (fast ? Link::kIso14230Fast : Link::kIso14230Slow)
                                         : Link::kNone;
    started_ = link_ != Link::kNone;
    return;
  }
  if (length >= 1 && packet[0] == 0xA0) Tick(board);
}

void ObdTesterPeer::Tick(EmulatedBoard& board) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!started_) return;
  if (!initialised_) {
    const std::vector<uint8_t> block = board.Block(kEcuBlock);
    // Uses block bytes 1 (address), 3 (wake-up byte) and 4–5 (key bytes), so all six bytes must be
    // there.
    if (block.size() < 6) return;  // no ECU set-up: nothing answers the tester
    if (link_ == Link::kIso14230Fast) {
      // The wake-up pattern (low for the set-up's time, then high as long), then StartCommunication.
      board.QueueByteFrame(ReceivedHeader(1, kInitEcuSeen), {block[3]});
      initialised_ = true;
      const std::vector<uint8_t> start = RequestFrame(link_, {0x81});
      exchanges_.push_back({{0x81}, {}, true});
      board.QueueByteFrame(ReceivedHeader(start.size(), kInitNone), start);
      pacing_.Sent();
      return;
    }
    // 5 baud: the chip answers the address it was set up for with the sync byte and its key bytes.
    started_ = block[1] == kFiveBaudAddress;
    if (!started_) return;
    keyBytes_ = {block[4], block[5]};
    board.QueueByteFrame(ReceivedHeader(3, kInitEcuSeen), {kSyncByte, block[4], block[5]});
    initialised_ = true;
    return;
  }
  // After a 5-baud initialisation nothing is awaited, so the first request goes out at the next
  // poll.
  if (pacing_.Poll()) SendNext(board);
}

void ObdTesterPeer::SendNext(EmulatedBoard& board) {
  // Once the list is used up, nothing is sent and pacing stops awaiting, which lets Done become
  // true.
  if (next_ >= requests_.size()) return;
  const std::vector<uint8_t>& data = requests_[next_++];
  const std::vector<uint8_t> frame = RequestFrame(link_, data);
  exchanges_.push_back({data, {}, true});
  board.QueueByteFrame(ReceivedHeader(frame.size(), kInitNone), frame);
  pacing_.Sent();
}

void ObdTesterPeer::OnFrameSent(EmulatedBoard&, uint16_t header, const std::vector<uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Frames sent while no answer is awaited are not recorded.
  if (!pacing_.Awaiting() || exchanges_.empty()) return;
  // The header's count is clipped to the bytes actually given.
  const size_t count = std::min<size_t>(KLineHeaderCount(header), bytes.size());
  std::vector<uint8_t> frame(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
  Exchange& exchange = exchanges_.back();
  // A frame needs at least a 3-byte header, one data byte and its checksum.
  bool good = count >= 4 && Sum(frame, count - 1) == frame[count - 1];
  if (good && link_ == Link::kIso9141) {
    good = frame[0] == 0x48 && frame[1] == 0x6B;
  } else if (good) {
    // The format byte must be 10xxxxxx and the target must be the tester. A nonzero length gives
    // header, data and checksum: 84 F1 33 61 01 12 34 plus checksum is 4 + 4 = 8 bytes. A zero
    // length takes the length from byte 3, which adds one byte: length + 5.
    good = (frame[0] & 0xC0) == 0x80 && frame[1] == kTesterAddress;
    const size_t length = frame[0] & 0x3F;
    good = good && (length == 0 ? count >= 5 && frame[3] + 5u == count : length + 4 == count);
  }
  // Once one frame fails, the exchange stays marked bad.
  exchange.framesGood = exchange.framesGood && good;
  exchange.frames.push_back(std::move(frame));
  const size_t at = exchanges_.size() - 1;
  // Exchanges beyond answerFrames_ never complete early, so they end only after the quiet polls.
  pacing_.Frame(at < answerFrames_.size() && exchange.frames.size() >= answerFrames_[at]);
}

ObdTesterPeer::Link ObdTesterPeer::LinkKind() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return link_;
}

bool ObdTesterPeer::Initialised() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return initialised_;
}

std::vector<uint8_t> ObdTesterPeer::KeyBytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return keyBytes_;
}

std::vector<ObdTesterPeer::Exchange> ObdTesterPeer::Exchanges() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return exchanges_;
}

bool ObdTesterPeer::Done() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return initialised_ && next_ >= requests_.size() && !pacing_.Awaiting();
}

}  // namespace vq::emu
