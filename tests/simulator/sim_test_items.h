// Items for the simulator's tests, built from their bytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/console_ui.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/clock.h"
#include "simulator/obd_simu.h"
#include "simulator/sim_file.h"
#include "usb/emulated/default_peers.h"
#include "usb/emulated/emulated_board.h"
#include "simulator/sim_data.h"
#include "simulator/sim_responses.h"

namespace vq::test {

// An item answering `request` with `ack` and the messages; the message count follows the lengths.
inline EcuSimItem MakeItem(const std::vector<uint8_t>& request, const std::vector<uint8_t>& ack,
                           const std::vector<uint8_t>& message1, const std::vector<uint8_t>& message2 = {},
                           int frameLength = 7) {
  EcuSimItem item{};
  SetNewItemValues(item);
  std::copy(request.begin(), request.end(), item.request);
  item.requestLength = static_cast<int32_t>(request.size());
  std::copy(ack.begin(), ack.end(), item.ack);
  item.ackLength = static_cast<int32_t>(ack.size());
  std::copy(message1.begin(), message1.end(), item.message1);
  item.message1Length = static_cast<int32_t>(message1.size());
  std::copy(message2.begin(), message2.end(), item.message2);
  item.message2Length = static_cast<int32_t>(message2.size());
  item.messageCount = MessageCountFor(item.message1Length, item.message2Length);
  item.frameLength = frameLength;
  return item;
}

// A matcher's world: the OBD2 default parameters, an empty table answering on ISO 9141-2,
// negative responses on, nothing pending.
class MatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadObd2DefaultParams();
    g_EcuSimItemCount = 0;
    g_EcuSimBusMask = 1u << kBusIso9141;
    g_EcuSimNegativeRespond = 1;
    g_SendFrameRequest = 0;
    ClearEcuSimResponses();
  }
  void TearDown() override {
    g_EcuSimItemCount = 0;
    g_SendFrameRequest = 0;
  }
  static void Add(const EcuSimItem& item) {
    g_EcuSimItems[g_EcuSimItemCount] = item;
    g_EcuSimItemCount = g_EcuSimItemCount + 1;
  }
};

// A whole simulator run's world: the emulated board connected (no latency), the default file's
// items and parameters, an empty trace; the worker stopped and everything reset afterwards.
class SimBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    emu::ResetBoards(emu::MakeDefaultPeer);
    emu::SetLatencyMs(0);
    BindUsbEntryPoints(emu::EntryPoints());
    ASSERT_EQ(OpenUsbDevice(), 1);
    g_DeviceConnected = 1;
    std::memset(g_RegCmdPacket, 0, sizeof g_RegCmdPacket);
    std::memset(g_CmdPacket, 0, sizeof g_CmdPacket);
    ResetTrace();
    SimFileContents contents;
    ASSERT_EQ(ReadSimFile(VQ_OBD2_DEFAULT_FILE, &contents), SimFileError::kNone);
    ApplySimFile(contents);
  }
  void TearDown() override {
    StopWorker();
    g_DeviceConnected = 0;
    CloseUsbDevice();
    emu::ResetBoards();
    UseSystemClock();
    ResetTrace();
  }
  static std::vector<std::vector<uint8_t>> Written() { return emu::Board().WrittenPackets(); }
  // What Start does after the engine reset: the set-up, the start packet and the worker.
  static void StartRun(ObdSimuLogic& logic) {
    ASSERT_TRUE(logic.DownloadRegisters());
    const StartCommandBytes start = logic.StartCommand();
    ASSERT_EQ(SendStartCommand(start.mode, start.family, start.extra), 1);
    logic.OnRunStarting();
    ASSERT_TRUE(StartWorker(logic.Worker()));
  }
  FakeConsoleTimers timers_;
};

// A recorder of the status line the worker posts to the window.
class StatusRecorder : public UiUpdatePoster {
 public:
  void Post(UiUpdate update) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto text = update.Text(obd_simu_ids::kStatus)) texts_.push_back(*text);
  }
  std::vector<std::string> Texts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }
  bool WaitFor(const std::string& text, int timeoutMs = 5000) const {
    for (int waited = 0; waited < timeoutMs; waited += 2) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& t : texts_) {
          if (t == text) return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  for (int waited = 0; waited < timeoutMs; waited += 2) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

}  // namespace vq::test
