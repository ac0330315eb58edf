// The simulated ECU on the J1850 buses (VPW and PWM): the exchange loop with the simulator's hooks.
// Every received event record is first tested as a request (a received frame with a request header
// of the current mode) and answered from the item table, one frame record per pass into the
// chip's J1850 transmit buffer (block 6) once the engine is free; the board reports each frame as
// an event once it is on the bus, so the thread does not log it. No link state, no time-out.
#pragma once

#include <cstdint>

#include "device/exchange_loop.h"
#include "simulator/kline_responders.h"

namespace vq {

WorkerHooks EcuSimJ1850Hooks(EcuSimRunContext& context);
uint32_t EcuSimJ1850ThreadProc(EcuSimRunContext& context);

}  // namespace vq
