// The UART engine's logic mode (started with [0xB1, 0x87, 0x02, 0x00]): while it runs, the chip
// time-stamps every edge on the K-line with its free-running 32-bit counter (1 tick = 1.6 us,
// wrapping), and every poll is answered with the stamps taken since the last one: flags 0, the
// word at byte 2 the byte count of the stamps (4 per stamp, at most 66 stamps), the stamps from
// byte 4 as little-endian uint32. A poll with nothing new gets the plain empty reply.
//
// By default the engine watches K-line traffic it makes up itself, in a cycle: a 5-baud address
// byte 0x33, the ECU's 0x55 sync and key bytes 08 08 at 10400 baud, the tester's inverted key
// byte and the ECU's inverted address, two ISO 14230 requests and their answers with inter-byte
// and inter-frame gaps, then a LIN break and sync field at 19200 baud, and an idle second. Stamps
// are released as the engine's clock passes their time (real time by default, faster when a test
// asks). Tests can give the engine their own edge list instead.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "usb/emulated/emulated_board.h"

namespace vq::emu {

// Builds the edges of a line that idles high. Times are in us; stamps in 1.6 us ticks from
// `startTicks`, modulo 2^32.
class KLineEdgeWriter {
 public:
  explicit KLineEdgeWriter(uint32_t startTicks = 0, double startUs = 0.0);

  // Parity: 0 none, 1 odd, 2 even.
  void Byte(uint8_t value, int baud, int parity = 0);
  void Bytes(const std::vector<uint8_t>& values, int baud, double gapUs, int parity = 0);
  // Holds the line low (a break) for `us`, then high again.
  void Low(double us);
  void Idle(double us) { now_ += us; }
  // Sets the line to a level at the current time (an edge when it changes).
  void Level(bool high);

  double NowUs() const { return now_; }
  const std::vector<uint32_t>& Stamps() const { return stamps_; }
  std::vector<double> TimesUs() const { return times_; }

 private:
  uint32_t startTicks_;
  double now_;
  bool high_ = true;
  std::vector<uint32_t> stamps_;
  std::vector<double> times_;
};

// One cycle of the made-up traffic, starting at `startUs` on the engine's clock.
KLineEdgeWriter LogicDemoTraffic(uint32_t startTicks, double startUs);

class LogicEngine : public BusPeer {
 public:
  struct Options {
    // The counter's value at the start packet; the default wraps within the first cycle.
    uint32_t startTicks = 0xFFFC0000u;
    // How fast the engine's clock runs against real time; 0: every poll gets the next stamps
    // at once (tests).
    double speed = 1.0;
    // The made-up traffic repeats; a scripted edge list is given once.
    bool repeat = true;
    int stampsPerReply = 66;
  };

  LogicEngine();
  explicit LogicEngine(Options options);
  // A scripted capture: exactly these stamps, in order.
  LogicEngine(std::vector<uint32_t> stamps, Options options);

  void OnFrameSent(EmulatedBoard&, uint16_t, const std::vector<uint8_t>&) override {}
  void OnPacket(EmulatedBoard& board, const uint8_t* packet, size_t length) override;

  // Stamps handed out since the start packet.
  size_t StampsSent() const;
  // Running, and every stamp it will ever give has been handed out (a scripted list, or the
  // made-up traffic without repeat).
  bool Drained() const;

 private:
  struct Edge {
    double us;
    uint32_t ticks;
  };
  void Start();
  void Refill();

  mutable std::mutex mutex_;
  Options options_;
  bool scripted_ = false;
  std::vector<uint32_t> script_;
  bool running_ = false;
  std::chrono::steady_clock::time_point startedAt_;
  std::deque<Edge> pending_;
  double cycleEndUs_ = 0.0;
  size_t sent_ = 0;
};

}  // namespace vq::emu
