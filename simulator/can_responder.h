// The simulated ECU on the CAN buses (ISO 15765, 11-bit and 29-bit): the exchange loop with the
// simulator's hooks. Every received record is first tested as a request (a Single Frame; the
// chip's filters chose the identifiers) and answered from the item table: Single Frames through
// CTXB0, a long answer as a First Frame through CTXB5 with the rest in the long buffer, which the
// chip sends as consecutive frames after the tester's flow control. No link state, no time-out.
#pragma once

#include <cstdint>

#include "device/exchange_loop.h"
#include "device/trace_ring.h"
#include "simulator/kline_responders.h"

namespace vq {

// Appends a 16-byte CAN record to the trace: bus type 3 when its kind nibble is 3, else 0.
void TraceCanFrame(const uint8_t* image, uint8_t direction, uint32_t time);

WorkerHooks EcuSimCanHooks(EcuSimRunContext& context);
uint32_t EcuSimCanThreadProc(EcuSimRunContext& context);

}  // namespace vq
