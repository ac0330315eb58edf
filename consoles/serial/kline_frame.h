// Queueing a K-line frame: the console side of the mailbox. The frame's bytes come from the codec
// (consoles/serial/kline_codec.h); this hands their packet to the worker.
#pragma once

#include <cstdint>
#include <vector>

#include "consoles/serial/kline_codec.h"

namespace vq {

// Queues a frame packet in the mailbox (only while no packet waits). False: one still waits.
bool QueueUartFrame(const std::vector<uint8_t>& frame, uint8_t initKind);

}  // namespace vq
