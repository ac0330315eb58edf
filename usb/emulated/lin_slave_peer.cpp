/*
 * Models a LIN slave node that sorts each frame the chip sends by its header word and first byte.
 * The frame is then logged as the host's slave response, logged as a frame the master published,
 * or answered with generated data. The node takes each ID's data length and checksum kind from the
 * chip's ID table, which the board holds under target 0x2F, and uses defaults for entries not yet
 * written. The published set, the one-shot checksum-error flag and the three logs share one mutex,
 * so tests may script and read the node while the board delivers frames.
 */
#include "usb/emulated/lin_slave_peer.h"

#include <algorithm>

#include "usb/include/kline_frame_header.h"

namespace vq::emu {

namespace {

constexpr uint8_t kIdTableTarget = 0x2F;
constexpr size_t kFreeLength = 8;  // what the node sends for an ID without a prescribed length

int Parity(unsigned bits) {
  int parity = 0;
  for (; bits != 0; bits >>= 1) parity ^= static_cast<int>(bits & 1u);
  return parity;
}

// Bits 5-4 of a table entry pick the length, and code 0 is the free-length case, so codes 0 and 3
// both give 8 bytes.
size_t DataLength(uint8_t entry) {
  static const size_t kLengths[4] = {kFreeLength, 2, 4, 8};
  return kLengths[(entry >> 4) & 0x3];
}

bool Enhanced(uint8_t entry) { return (entry & 0x08) != 0; }

}  // namespace

LinSlavePeer::LinSlavePeer() {
  published_[0x10] = true;
  for (unsigned id = 0x30; id <= 0x3B; ++id) published_[id] = true;
  published_[0x3D] = true;
}

std::vector<uint8_t> LinSlavePeer::PublishedData(uint8_t id, size_t length) {
  std::vector<uint8_t> data(length);
  for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>((id << 2) + i);
  return data;
}

// The two parity bits go above the 6-bit ID. Example: for 0x3C, p0 = parity(0x14) = 0 and p1 =
// parity(0x38) ^ 1 = 0, so the protected ID stays 0x3C.
uint8_t LinSlavePeer::ProtectedId(uint8_t id) {
  const unsigned p0 = static_cast<unsigned>(Parity(id & 0x17u));         // ID0 ID1 ID2 ID4
  const unsigned p1 = static_cast<unsigned>(Parity(id & 0x3Au) ^ 1);     // not (ID1 ID3 ID4 ID5)
  return static_cast<uint8_t>((id & 0x3F) | (p0 << 6) | (p1 << 7));
}

uint8_t LinSlavePeer::Checksum(bool enhanced, uint8_t id, const std::vector<uint8_t>& data) {
  // One's complement sum: add everything, then fold the carries back in.
  unsigned sum = enhanced ? ProtectedId(id) : 0u;
  for (uint8_t b : data) sum += b;
  while (sum > 0xFF) sum = (sum & 0xFF) + (sum >> 8);
  // Example: classic data {0xFF, 0x02} sums to 0x101, which folds to 0x02 and gives 0xFD.
  return static_cast<uint8_t>(~sum & 0xFF);
}

void LinSlavePeer::Publish(uint8_t id, bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  published_[id & 0x3F] = on;
}

bool LinSlavePeer::Publishes(uint8_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return published_[id & 0x3F];
}

void LinSlavePeer::ScriptChecksumError() {
  std::lock_guard<std::mutex> lock(mutex_);
  checksumError_ = true;
}

void LinSlavePeer::InjectHeader(EmulatedBoard& board, uint8_t id) {
  board.QueueByteFrame(KLineSlaveResponseWord(1), {id});
}

std::vector<LinSlavePeer::LinFrame> LinSlavePeer::Consumed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::vector<LinFrame>(consumed_.begin(), consumed_.end());
}

std::vector<LinSlavePeer::LinFrame> LinSlavePeer::Answered() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::vector<LinFrame>(answered_.begin(), answered_.end());
}

std::vector<std::vector<uint8_t>> LinSlavePeer::SlaveResponses() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::vector<std::vector<uint8_t>>(slaveResponses_.begin(), slaveResponses_.end());
}

// An ID beyond the bytes written so far gets a default entry with bit 7 set, a classic checksum
// and a length code by ID range: 0x05 gets code 1 (2 bytes), 0x25 code 2 (4 bytes), 0x3D code 3 (8
// bytes), and 0x3E and 0x3F code 0 (free length, 8).
uint8_t LinSlavePeer::TableEntry(const EmulatedBoard& board, uint8_t id) {
  const unsigned index = id & 0x3Fu;
  const std::vector<uint8_t> table = board.Data(kIdTableTarget);
  if (index < table.size()) return table[index];
  const unsigned lenc = index < 32 ? 1 : index < 48 ? 2 : index < 62 ? 3 : 0;
  return static_cast<uint8_t>(0x80 | (lenc << 4));
}

void LinSlavePeer::OnFrameSent(EmulatedBoard& board, uint16_t header, const std::vector<uint8_t>& bytes) {
  // The chip sends the header's byte count, never more than the packet held.
  const size_t count = std::min<size_t>(KLineHeaderCount(header), bytes.size());
  if (count == 0) return;
  // Only the low six bits form the ID, which keeps published_[id] inside its 64 entries.
  const uint8_t id = static_cast<uint8_t>(bytes[0] & 0x3F);
  // The table is read before the lock is taken, so neither board call in this method runs while
  // the node's mutex is held.
  const uint8_t entry = TableEntry(board, id);
  std::unique_lock<std::mutex> lock(mutex_);
  if (KLineHeaderSlaveResponse(header)) {
    KeepNewest(slaveResponses_, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)));
    return;
  }
  if (count > 1) {  // the master's own data follows its header: nobody answers
    LinFrame frame;
    frame.id = id;
    frame.data.assign(bytes.begin() + 1, bytes.begin() + static_cast<std::ptrdiff_t>(count));
    frame.checksum = Checksum(Enhanced(entry), id, frame.data);
    KeepNewest(consumed_, std::move(frame));
    return;
  }
  // Only a lone header for a published ID gets past here. For example, an unwritten ID 0x10 gets 2
  // bytes, 0x40 0x41.
  if (!published_[id]) return;  // a header nobody answers
  LinFrame answer;
  answer.id = id;
  answer.data = PublishedData(id, DataLength(entry));
  answer.checksum = Checksum(Enhanced(entry), id, answer.data);
  KLineChecksumCheck check = KLineChecksumCheck::kPassed;
  // The scripted error hits one answer only, because the flag is cleared here. The complemented
  // checksum also goes into answered_, so the log matches what the host receives.
  if (checksumError_) {
    checksumError_ = false;
    answer.checksum = static_cast<uint8_t>(~answer.checksum);
    check = KLineChecksumCheck::kFailed;
  }
  KeepNewest(answered_, answer);
  lock.unlock();
  // The received frame holds the 6-bit ID rather than the protected ID, then the data and the
  // checksum, so its count is the data length plus 2.
  std::vector<uint8_t> received(answer.data.size() + 2);
  received.front() = answer.id;
  std::copy(answer.data.begin(), answer.data.end(), received.begin() + 1);
  received.back() = answer.checksum;
  board.QueueByteFrame(KLineHeaderWord(received.size(), kInitNone, check), received);
}

}  // namespace vq::emu
