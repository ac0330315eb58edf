// The J1850 console's set-up on the emulated board with its default bus: the shared worker
// fixture, and the image downloaded as the console does with the engine started, so that the
// J1850 ECU joins the bus at the start packet.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "consoles/serial/j1850_registers.h"
#include "device/download_plan.h"
#include "device/usb_link.h"
#include "tests/support/exchange_loop_fixture.h"
#include "usb/emulated/default_peers.h"
#include "usb/emulated/emulated_board.h"
#include "usb/include/j1850_crc.h"

namespace vq::test {

inline std::vector<uint8_t> WithCrc(std::vector<uint8_t> bytes) {
  bytes.push_back(J1850Crc(bytes.data(), bytes.size()));
  return bytes;
}

inline std::vector<uint8_t> RecordBytes(const uint8_t* data) { return std::vector<uint8_t>(data, data + 16); }
inline std::vector<uint8_t> RecordBytes(const emu::EventRecord& r) { return std::vector<uint8_t>(r.begin(), r.end()); }

// The shared worker fixture with the board's default bus: the J1850 ECU joins at the start packet.
class J1850BoardTest : public ExchangeLoopTest {
 protected:
  void SetUp() override {
    ExchangeLoopTest::SetUp();
    Board().SetPeer(emu::MakeDefaultPeer());
  }
  static emu::EmulatedBoard& Board() { return board(); }

  // The image downloaded as the console does, then the engine started.
  void Download(const J1850RegisterImage& image) {
    ASSERT_EQ(RunDownload(J1850DownloadPlan(image)), 1);
    ResetJ1850Engine();
    SendStartCommand(0x00, kEngineJ1850);
  }
};

}  // namespace vq::test
