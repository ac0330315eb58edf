// The fixture of the application's GUI tests: the emulated board bound in place of the USB
// library (one board, no latency), every message box recorded and answered at once, file dialogs
// scripted, and the shared state (ring, flags, worker, pipes) clean before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <string>
#include <vector>

#include "app/qt/file_chooser.h"
#include "device/trace_ring.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/message_box.h"
#include "tests/support/qt_app.h"
#include "usb/emulated/default_peers.h"
#include "usb/emulated/emulated_board.h"

namespace vq::test {

class AppQtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQApplication();
    emu::ResetBoards(emu::MakeDefaultPeer);
    emu::SetLatencyMs(0);
    BindUsbEntryPoints(emu::EntryPoints());
    ResetTrace();
    g_DeviceConnected.store(0);
    g_ProtocolRunning.store(0);
    g_SendFrameRequest.store(0);
    SetFileChooser(&chooser_);
  }

  void TearDown() override {
    StopWorker(UiEventPump());
    ReapFinishedWorker();
    CloseUsbDevice();
    g_DeviceConnected.store(0);
    SetFileChooser(nullptr);
    ResetTrace();
  }

  // Processes events until `done` holds or `timeoutMs` passed.
  static bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
      if (timer.elapsed() > timeoutMs) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
  }

  // Opens board `index` directly (what Connect does once a board is chosen).
  static void ConnectBoard(uint16_t index = 0) {
    g_DeviceNumber.store(index);
    ASSERT_EQ(OpenUsbDevice(), 1);
    g_DeviceConnected.store(1);
  }

  // Packets written to board 0 whose first byte is `command`.
  static std::vector<std::vector<uint8_t>> PacketsOf(uint8_t command, size_t board = 0) {
    std::vector<std::vector<uint8_t>> found;
    for (const auto& packet : emu::Board(board).WrittenPackets()) {
      if (!packet.empty() && packet[0] == command) found.push_back(packet);
    }
    return found;
  }

  // Appends `count` records: numbers from the ring's sequence, time 1000 + 10 per record,
  // alternately sent and received K-line frames of 3 bytes.
  static void AppendRecords(int count) {
    for (int i = 0; i < count; ++i) {
      MessageRecord& record = BeginTraceAppend();
      record.time = 1000u + 10u * static_cast<uint32_t>(record.number);
      record.direction = static_cast<uint8_t>(i % 2);
      record.busType = 1;
      record.info = 3;
      record.data[0] = 0x11;
      record.data[1] = 0x22;
      record.data[2] = static_cast<uint8_t>(i);
      CommitTraceAppend();
    }
  }

  ScopedMessageBoxRecorder boxes_;
  ScriptedFileChooser chooser_;
};

}  // namespace vq::test
