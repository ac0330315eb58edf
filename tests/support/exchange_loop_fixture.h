// The shared set-up of every test that runs a worker against the emulated board: board 0 opened
// with no latency, the ring, flags and clock clean, every box recorded; helpers to start a worker
// held in its first read, to let passes run and to look at what was written and logged.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include "device/exchange_loop.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "usb/emulated/emulated_board.h"

namespace vq::test {

using Packet = std::vector<uint8_t>;
constexpr int kWaitMs = 5000;  // upper bound of every wait; a passing test waits far less

// ['W' 0x57, 0x3F, length, KLineFrameHeader, bytes]: a frame packet as a console queues it.
inline Packet FramePacket(uint8_t initKind, const Packet& bytes) {
  const uint16_t length = static_cast<uint16_t>(bytes.size() + 2);
  const uint16_t header = KLineFrameHeader::Make(static_cast<uint16_t>(bytes.size()), initKind).word;
  Packet p{CMD_WRITE_DATA, kDataTargetFrameFifo, static_cast<uint8_t>(length & 0xFF),
           static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(header & 0xFF),
           static_cast<uint8_t>(header >> 8)};
  for (uint8_t b : bytes) p.push_back(b);
  return p;
}

// [0xA0, flags, 0x10, 0x00, 16-byte image]: a CAN (bus type 0) or J1850 (2) transmit packet.
inline Packet TransmitPacket(uint8_t busType, uint8_t firstByte) {
  Packet p{CMD_POLL, static_cast<uint8_t>(0x80 | busType), 0x10, 0x00};
  for (int i = 0; i < 16; ++i) p.push_back(static_cast<uint8_t>(firstByte + i));
  if (busType == kBusJ1850) p[4 + 3] = 0x20;  // kind 2
  else p[4 + 3] = 0x00;                       // kind 0: a CAN frame
  return p;
}

inline emu::EventRecord Event(uint8_t kind, uint8_t byte0, uint8_t fill) {
  emu::EventRecord r{};
  for (size_t i = 0; i < r.size(); ++i) r[i] = static_cast<uint8_t>(fill + i);
  r[0] = byte0;
  r[3] = static_cast<uint8_t>(kind << 4);
  return r;
}

inline bool IsStop(const Packet& p) { return !p.empty() && p[0] == CMD_STOP; }
inline bool IsFrame(const Packet& p) { return p.size() >= 2 && p[0] == CMD_WRITE_DATA && p[1] == 0x3F; }
inline bool IsPoll(const Packet& p) { return p.size() == 4 && p[0] == CMD_POLL && !(p[1] & 0x80); }
inline bool IsRegisterRead(const Packet& p) { return !p.empty() && p[0] == CMD_READ_REGISTER; }
inline bool IsTransmit(const Packet& p) { return p.size() == 20 && p[0] == CMD_POLL && (p[1] & 0x80); }

class CountingPump : public EventPump {
 public:
  void Pump() override {
    pumps.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::atomic<int> pumps{0};
};

class ExchangeLoopTest : public ::testing::Test {
 public:
  // The plain loop, and the loop with `hooks` (which must outlive the run).
  static WorkerBody PlainWorker() {
    return [] { return RunExchangeLoop(WorkerHooks{}); };
  }
  static WorkerBody HookedWorker(const WorkerHooks& hooks) {
    return [&hooks] { return RunExchangeLoop(hooks); };
  }

 protected:
  void SetUp() override {
    emu::ResetBoards();
    emu::SetLatencyMs(0);
    BindUsbEntryPoints(emu::EntryPoints());
    g_DeviceNumber.store(0);
    ASSERT_EQ(OpenUsbDevice(), 1);
    board().SetPeer(nullptr);
    ResetTrace();
    UseSystemClock();
    g_ProtocolRunning.store(0);
    g_SendFrameRequest.store(0);
  }

  void TearDown() override {
    board().HoldReads(false);
    StopWorker();
    g_WorkerThread.Join(UiEventPump());
    CloseUsbDevice();
    emu::ResetBoards();
    UseSystemClock();
  }

  static emu::EmulatedBoard& board() { return emu::Board(0); }

  template <typename Pred>
  static size_t Count(Pred pred) {
    size_t n = 0;
    for (const Packet& p : board().WrittenPackets()) n += pred(p) ? 1 : 0;
    return n;
  }

  // Starts a worker that will wait in its first read until the test lets the board answer.
  void StartHeld(WorkerBody worker) {
    board().HoldReads(true);
    ASSERT_TRUE(StartWorker(std::move(worker)));
    ASSERT_TRUE(board().WaitForWaitingRead(kWaitMs));
  }

  // Lets `passes` more replies be read, so that everything queued before has been handled.
  static void LetPassesRun(size_t passes) {
    ASSERT_TRUE(board().WaitForReadCount(board().ReadCount() + passes, kWaitMs));
  }

  // A worker that ends by itself: its last act is the stop packet.
  static void WaitForWorkerEnd() {
    ASSERT_TRUE(board().WaitForWrite(IsStop, kWaitMs));
    g_WorkerThread.Join(UiEventPump());
  }

  static MessageRecord Row(int row) { return g_TraceRecords[TraceRowToIndex(row)]; }

  ScopedMessageBoxRecorder boxes_;
};

}  // namespace vq::test
