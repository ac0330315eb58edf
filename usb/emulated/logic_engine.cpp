/*
 * Emulates the chip's logic mode, in which it time-stamps each edge on the line. KLineEdgeWriter
 * turns bytes, breaks and idle gaps into edges. Each edge gets both a time in microseconds and a
 * wrapping tick stamp. LogicDemoTraffic uses it to build one cycle of made-up traffic. LogicEngine
 * keeps the edges in pending_ and hands them out on polls. Start resets everything from the script
 * or from one cycle, and Refill appends later cycles. OnPacket does this work under mutex_, and it
 * is the only caller of Start.
 */
#include "usb/emulated/logic_engine.h"

#include <algorithm>
#include <cmath>

namespace vq::emu {

namespace {

// Microseconds per counter tick: 16 us on the clock is 10 ticks.
constexpr double kUsPerTick = 1.6;

// Byte sum modulo 256: {0xC1, 0x33, 0xF1, 0x81} sums to 0x266, giving 0x66.
uint8_t Checksum(const std::vector<uint8_t>& bytes) {
  unsigned sum = 0;
  for (uint8_t b : bytes) sum += b;
  return static_cast<uint8_t>(sum);
}

// Takes its argument by value and returns it with the checksum byte appended.
std::vector<uint8_t> WithChecksum(std::vector<uint8_t> bytes) {
  bytes.push_back(Checksum(bytes));
  return bytes;
}

}  // namespace

KLineEdgeWriter::KLineEdgeWriter(uint32_t startTicks, double startUs)
    : startTicks_(startTicks), now_(startUs) {}

// Records nothing when the level does not change, so only real edges are stamped. The stamp is
// startTicks_ plus now_ rounded to ticks, cut to 32 bits. With startTicks_ 0xFFFC0000 and now_
// 20000 us, that adds 12500 ticks (0x30D4), giving 0xFFFC30D4.
void KLineEdgeWriter::Level(bool high) {
  if (high == high_) return;
  high_ = high;
  const auto ticks = static_cast<uint64_t>(std::llround(now_ / kUsPerTick));
  stamps_.push_back(static_cast<uint32_t>(startTicks_ + ticks));
  times_.push_back(now_);
}

// Sends a start bit (low), the 8 data bits LSB first, an optional parity bit and a stop bit
// (high), each lasting one bit time. At 10400 baud a bit is about 96.15 us; at 5 baud it is 200000
// us.
void KLineEdgeWriter::Byte(uint8_t value, int baud, int parity) {
  const double bit = 1e6 / baud;
  std::vector<bool> levels;
  levels.push_back(false);  // start bit
  int ones = 0;
  for (int k = 0; k < 8; ++k) {
    const bool one = (value >> k) & 1;
    ones += one;
    levels.push_back(one);
  }
  // The parity bit makes the count of ones odd (1) or even (2). For example, 0x55 has four ones,
  // so odd parity adds a 1.
  if (parity == 1) levels.push_back((ones & 1) == 0);
  if (parity == 2) levels.push_back((ones & 1) != 0);
  // Ending high leaves the line idle, so the next start bit always makes an edge.
  levels.push_back(true);  // stop bit
  for (bool level : levels) {
    Level(level);
    now_ += bit;
  }
}

// A gap goes only between bytes. It is counted from the end of the previous stop bit.
void KLineEdgeWriter::Bytes(const std::vector<uint8_t>& values, int baud, double gapUs, int parity) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) Idle(gapUs);
    Byte(values[i], baud, parity);
  }
}

// Gives two edges when the line is high beforehand, which it always is after Byte or Idle.
void KLineEdgeWriter::Low(double us) {
  Level(false);
  now_ += us;
  Level(true);
}

// All times are absolute from startUs, so Refill can place cycle after cycle on one clock.
KLineEdgeWriter LogicDemoTraffic(uint32_t startTicks, double startUs) {
  KLineEdgeWriter w(startTicks, startUs);
  constexpr int kKLineBaud = 10400;
  // 5-baud address, then the ECU's sync and key bytes, the tester's inverted key byte 2 and the
  // ECU's inverted address.
  w.Idle(20000);
  // At 5 baud the address byte with start and stop bits lasts 2 s.
  w.Byte(0x33, 5);
  w.Idle(60000);
  w.Byte(0x55, kKLineBaud);
  w.Idle(8000);
  w.Byte(0x08, kKLineBaud);
  w.Idle(2000);
  w.Byte(0x08, kKLineBaud);
  w.Idle(30000);
  w.Byte(0xF7, kKLineBaud);
  w.Idle(30000);
  w.Byte(0xCC, kKLineBaud);
  // Two requests (tester bytes 5 ms apart) and their answers (1 ms apart): StartCommunication and
  // a ReadDataByLocalIdentifier.
  const std::vector<std::vector<uint8_t>> exchanges[] = {
      {WithChecksum({0xC1, 0x33, 0xF1, 0x81}), WithChecksum({0x83, 0xF1, 0x33, 0xC1, 0xEF, 0x8F})},
      {WithChecksum({0x82, 0x33, 0xF1, 0x21, 0x01}),
       WithChecksum({0x84, 0xF1, 0x33, 0x61, 0x01, 0x12, 0x34})},
  };
  // Each request follows 60 ms of idle line, and each answer follows 30 ms after its request.
  for (const auto& exchange : exchanges) {
    w.Idle(60000);
    w.Bytes(exchange[0], kKLineBaud, 5000);
    w.Idle(30000);
    w.Bytes(exchange[1], kKLineBaud, 1000);
  }
  // A LIN header: break (13 bits low), delimiter, sync field.
  constexpr int kLinBaud = 19200;
  w.Idle(100000);
  // The 13-bit break at 19200 baud lasts about 677 us. The delimiter is one bit (about 52 us) of
  // high line.
  w.Low(13 * 1e6 / kLinBaud);
  w.Idle(1e6 / kLinBaud);
  w.Byte(0x55, kLinBaud);
  // The trailing idle second puts the end of the cycle, which is the start of the next, 1 s after
  // the last edge.
  w.Idle(1000000);
  return w;
}

LogicEngine::LogicEngine() : LogicEngine(Options{}) {}

LogicEngine::LogicEngine(Options options) : options_(options) {}

LogicEngine::LogicEngine(std::vector<uint32_t> stamps, Options options)
    : options_(options), scripted_(true), script_(std::move(stamps)) {}

size_t LogicEngine::StampsSent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sent_;
}

// Without a script and with repeat on, this never becomes true, because Refill keeps adding
// cycles.
bool LogicEngine::Drained() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_ && pending_.empty() && (scripted_ || !options_.repeat);
}

void LogicEngine::Start() {
  running_ = true;
  startedAt_ = std::chrono::steady_clock::now();
  pending_.clear();
  sent_ = 0;
  cycleEndUs_ = 0.0;
  if (scripted_) {
    // Scripted edges all get time 0, so when speed > 0 every one is released at once, limited only
    // by stampsPerReply per poll.
    for (uint32_t s : script_) pending_.push_back(Edge{0.0, s});
  } else {
    Refill();
  }
}

// A cycleEndUs_ of 0 means no cycle has been made yet. Without repeat, only that first cycle is
// ever made.
void LogicEngine::Refill() {
  if (scripted_ || (!options_.repeat && cycleEndUs_ > 0.0)) return;
  // The counter keeps running from cycle to cycle.
  KLineEdgeWriter cycle = LogicDemoTraffic(options_.startTicks, cycleEndUs_);
  const std::vector<uint32_t>& stamps = cycle.Stamps();
  const std::vector<double> times = cycle.TimesUs();
  for (size_t i = 0; i < stamps.size(); ++i) pending_.push_back(Edge{times[i], stamps[i]});
  cycleEndUs_ = cycle.NowUs();
}

// [0xB1, 0x87, 0x02, …] starts the engine. Any other 0xB1 packet of 3 or more bytes, or any 0xB2
// packet, stops it. An 0xA0 packet is a poll. The reply is built under the lock and queued after
// the lock is released.
void LogicEngine::OnPacket(EmulatedBoard& board, const uint8_t* packet, size_t length) {
  if (length < 1) return;
  std::vector<uint8_t> reply;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (packet[0] == 0xB1 && length >= 3) {
      if (packet[1] == 0x87 && packet[2] == 0x02) {
        Start();
      } else {
        running_ = false;
      }
      return;
    }
    if (packet[0] == 0xB2) {
      running_ = false;
      return;
    }
    if (packet[0] != 0xA0 || !running_) return;
    // Adds at most one cycle per poll, only when fewer stamps remain than one reply can hold.
    if (pending_.size() < static_cast<size_t>(options_.stampsPerReply)) Refill();
    double clockUs = 0.0;
    // The engine clock is real elapsed time times speed: with speed 10, 0.5 s elapsed is 5,000,000
    // us.
    if (options_.speed > 0.0) {
      const auto elapsed = std::chrono::steady_clock::now() - startedAt_;
      clockUs = std::chrono::duration<double, std::micro>(elapsed).count() * options_.speed;
    }
    // At most 66 stamps: 264 bytes plus the 4 header bytes.
    const int limit = std::clamp(options_.stampsPerReply, 0, 66);
    reply.assign(4, 0);
    int n = 0;
    while (n < limit && !pending_.empty() &&
           (options_.speed <= 0.0 || pending_.front().us <= clockUs)) {
      const uint32_t s = pending_.front().ticks;
      pending_.pop_front();
      // Little-endian: the stamp 0xFFFC30D4 goes out as D4 30 FC FF.
      for (int k = 0; k < 4; ++k) reply.push_back(static_cast<uint8_t>(s >> (8 * k)));
      ++n;
    }
    if (n == 0) return;  // the board's plain empty reply
    sent_ += static_cast<size_t>(n);
    // A byte count of 66 stamps is 264 (0x0108): byte 2 becomes 0x08 and byte 3 becomes 0x01.
    const uint16_t word = static_cast<uint16_t>(n * 4);
    reply[2] = static_cast<uint8_t>(word & 0xFF);
    reply[3] = static_cast<uint8_t>(word >> 8);
  }
  board.QueueRawReply(reply);
}

}  // namespace vq::emu
