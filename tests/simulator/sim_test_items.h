// Items for the simulator's tests, built from their bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "simulator/sim_data.h"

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

}  // namespace vq::test
