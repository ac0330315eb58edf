// The emulated LIN node's logs over a long run: what the master published, what the node answered
// and the host's slave responses keep only the newest window, the newest last.
#include "usb/emulated/lin_slave_peer.h"

#include <gtest/gtest.h>

#include <vector>

namespace vq::emu {
namespace {

TEST(LinSlavePeerLogs, ALongRunKeepsOnlyTheNewest) {
  ResetBoards();
  LinSlavePeer peer;
  const size_t frames = kPacketLogWindow + 8;
  for (size_t i = 0; i < frames; ++i) {
    const uint8_t mark = static_cast<uint8_t>(i);
    peer.OnFrameSent(Board(), 3, {0x01, mark, 0x00});               // published by the master
    peer.OnFrameSent(Board(), 0x8002, {0x3D, mark});                // a slave response of the host
    peer.OnFrameSent(Board(), 1, {0x10});                           // a header the node answers
  }
  const std::vector<LinSlavePeer::LinFrame> consumed = peer.Consumed();
  const std::vector<std::vector<uint8_t>> responses = peer.SlaveResponses();
  const std::vector<LinSlavePeer::LinFrame> answered = peer.Answered();
  EXPECT_LE(consumed.size(), kPacketLogWindow);
  EXPECT_LE(responses.size(), kPacketLogWindow);
  EXPECT_LE(answered.size(), kPacketLogWindow);
  ASSERT_FALSE(consumed.empty());
  ASSERT_FALSE(responses.empty());
  EXPECT_FALSE(answered.empty());
  const uint8_t last = static_cast<uint8_t>(frames - 1);
  EXPECT_EQ(consumed.back().data, (std::vector<uint8_t>{last, 0x00}));
  EXPECT_EQ(responses.back(), (std::vector<uint8_t>{0x3D, last}));
  ResetBoards();
}

}  // namespace
}  // namespace vq::emu
