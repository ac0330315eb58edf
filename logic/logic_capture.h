// The capture worker: the board's exchange loop with its reply step replaced. Each pass polls; a
// reply's word at byte 2 is the byte count of the edge time stamps that follow from byte 4 (at
// most 66 per reply, never more than the reply really holds); they are appended to the capture
// buffer, not to the trace ring. A full buffer ends the capture with its message. The worker never
// uses g_SendFrameRequest.
#pragma once

#include <cstdint>
#include <functional>

#include "device/exchange_loop.h"
#include "logic/capture_buffer.h"
#include "platform/worker_thread.h"

namespace vq {

// The logic mode of the UART engine: CMD_START [0xB1, 0x87, 0x02, 0x00].
constexpr uint8_t kLogicStartMode = 0x87;
constexpr int kMaxStampsPerReply = 66;

extern const char* const kLogicBufferFullText;  // "Buffer is Full，Stopped！"
extern const ExitTexts kLogicExitTexts;

// The stamps one reply of `bytesRead` bytes carries (0 when its word is 0 or it is too short).
int ReplyStampCount(const uint8_t* reply, int bytesRead);
// Appends the reply's stamps; false when the buffer became full (the stamps that fitted stay).
bool AppendReplyStamps(LogicCapture& capture, const uint8_t* reply, int bytesRead);

// The loop's hooks for a capture into `capture`.
WorkerHooks LogicWorkerHooks(LogicCapture& capture);
// The worker: fills `capture` until the run flag clears or the capture ends.
uint32_t LogicThreadProc(LogicCapture& capture);

// Run: the consoles' Start sequence (RunStartSequence) without a download: resets the UART engine,
// sends the logic mode's start packet (its result not examined), clears the buffer and starts the
// worker at normal priority, then `runTimer` (the window's own tick). Nothing while a worker runs;
// without a device the plug-in box ("Device not Connect"). True when a capture started.
bool StartLogicCapture(LogicCapture& capture, const std::function<void()>& runTimer = {});
// Stop: ends the worker (events keep flowing meanwhile); nothing while no capture runs.
void StopLogicCapture(EventPump& pump = UiEventPump());
bool LogicCaptureRunning();

}  // namespace vq
