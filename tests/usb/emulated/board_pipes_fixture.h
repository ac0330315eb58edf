// The emulated board's pipes opened as the host opens them, for the tests that drive the chip's
// engines packet by packet.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "usb/emulated/emulated_board.h"

namespace vq::emu {

class BoardPipesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetBoards();
    SetLatencyMs(0);
    api_ = EntryPoints();
    write_ = api_.open(0, "vid_04d8&pid_000c", "\\MCHP_EP1", MPUSB_DIRECTION_WRITE, 0);
    read_ = api_.open(0, "vid_04d8&pid_000c", "\\MCHP_EP1", MPUSB_DIRECTION_READ, 0);
    ASSERT_NE(write_, MPUSB_INVALID_HANDLE);
    ASSERT_NE(read_, MPUSB_INVALID_HANDLE);
  }
  void TearDown() override { ResetBoards(); }

  void Write(const std::vector<uint8_t>& packet) {
    uint32_t sent = 0;
    ASSERT_EQ(api_.write(write_, packet.data(), static_cast<uint32_t>(packet.size()), &sent, 500), 1u);
  }
  void SetRegister(uint8_t reg, uint8_t value) { Write({0x52, reg, value, 0x00}); }

  MpusbEntryPoints api_{};
  void* write_ = MPUSB_INVALID_HANDLE;
  void* read_ = MPUSB_INVALID_HANDLE;
};

}  // namespace vq::emu
