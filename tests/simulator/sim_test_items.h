// Items for the simulator's tests, built from their bytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "device/usb_link.h"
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

}  // namespace vq::test
