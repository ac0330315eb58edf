// The simulated ECU behind the chip on the K-line buses: the exchange loop with the simulator's
// hooks. The chip answers the tester's initialisation itself and reports it (initialisation kind
// 7); the thread then recognises the tester's requests among the received frames, answers each
// from the item table one frame per pass, and falls back to waiting for an initialisation when
// the link has been quiet for the tester-present time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "device/exchange_loop.h"

namespace vq {

// What a responder thread needs of the console it serves: the status line (called on the worker
// thread; the console hands the text to its window's thread) and the K-line mode byte of the
// start packet, written to register 0x2C to make the chip wait for a new initialisation.
class EcuSimRunContext {
 public:
  virtual ~EcuSimRunContext() = default;
  virtual void SetStatus(const std::string& text) = 0;
  virtual uint8_t KLineModeByte() const = 0;
};

// 0 waiting for an initialisation, 1 waiting for a request, 2 (fast init) waiting for 0x81.
extern std::atomic<int> g_EcuSimInitState;
extern std::atomic<uint32_t> g_EcuSimLastActivity;

namespace ecu_sim_status {
extern const char* const kWaitingInit;        // "Waiting Initialization..."
extern const char* const kTimeout;            // "Timeout,Waiting Initialization..."
extern const char* const kWaitingRequest;     // "Waiting Request..."
extern const char* const kWaitingConnect;     // "Waiting 0x81 Connect Instuction..."
extern const char* const kStop;               // "Stop"
}  // namespace ecu_sim_status

// The send step every responder shares: once the bus's engine reports itself free, the next
// pending response frame goes out through `sendFrame` (false: its write failed and the run ends
// with the send text). As soon as no frame is left (the last one has just gone out, or the answer
// built none) the status line shows `waitingText` and the pending flag clears, in the same pass:
// a tester that asks again right after the answer has its request taken in this pass's poll. The
// poll follows in every pass. A busy read that fails ends the run through the exchange loop's own
// busy read: the register read has shown its message, and that one message is all the fault gives.
struct ResponseSender {
  BusyBit busy;
  const char* waitingText = nullptr;
  std::function<bool(int index)> sendFrame;
};
SendOutcome SendPendingResponse(ExchangeLoop& loop, EcuSimRunContext& context, const ResponseSender& sender);

// The hooks of a responder that reads event records (J1850, CAN): each record is first handed to
// `match`, and the status line shows `sendingText` when it left frames pending; then it is logged
// (by `classify`'s direction and bus type; empty: by its kind nibble).
WorkerHooks EventResponderHooks(EcuSimRunContext& context, const ExitTexts& texts, ResponseSender sender,
                                bool (*match)(const uint8_t* record), const char* sendingText,
                                std::function<void(const uint8_t*, uint8_t&, uint8_t&)> classify);

// The hooks of the two threads (bus 0; buses 1 and 2), serving `context`.
WorkerHooks EcuSim9141Hooks(EcuSimRunContext& context);
WorkerHooks EcuSim14230Hooks(EcuSimRunContext& context);

// Thread procedures (StartWorker(BindWorker(&EcuSim9141ThreadProc, context))).
uint32_t EcuSim9141ThreadProc(EcuSimRunContext& context);
uint32_t EcuSim14230ThreadProc(EcuSimRunContext& context);

}  // namespace vq
