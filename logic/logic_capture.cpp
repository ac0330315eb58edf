/*
 * Runs a logic capture: the board's exchange loop with its reply step replaced by one that reads
 * edge time stamps from each reply and appends them to a LogicCapture. StartLogicCapture builds
 * the consoles' start sequence: it sends the logic start command, clears the buffer, binds
 * LogicThreadProc to the worker and starts the window's timer. The worker and the dialog share the
 * capture buffer and the g_ProtocolRunning flag, which LogicCaptureRunning reads.
 */
#include "logic/logic_capture.h"

#include <algorithm>

#include "app/console_logic.h"
#include "device/frame_layouts.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/message_box.h"

namespace vq {

const char* const kLogicBufferFullText = "Buffer is Full，Stopped！";

// Only the poll, the read and the protection flag can end a capture; the capture never queues a
// packet, so the send texts never show.
const ExitTexts kLogicExitTexts{
    "Device Error! write 2",
    "Device Error! write 2",
    "Device Error! write 2",
    "Device Error! Read 1",
    "VQ2640 K line Protection!",
};

// The word at byte 2 is a byte count: divided by 4 and masked to 7 bits it gives the stamps
// announced. The result is then capped at 66 and at what the read bytes hold. For example, a word
// of 40 announces 10, but a 24-byte read holds only (24 - 4) / 4 = 5.
int ReplyStampCount(const uint8_t* reply, int bytesRead) {
  if (bytesRead < 4) return 0;
  const uint16_t word = ReadLe16(reply + 2);
  if (word == 0) return 0;
  const int announced = (word >> 2) & 0x7F;
  // The read length is clamped to one packet, so a larger reported count never reaches past the
  // packet.
  const int held = (std::min(bytesRead, static_cast<int>(kPacketSize)) - 4) / 4;
  return std::min({announced, kMaxStampsPerReply, held});
}

bool AppendReplyStamps(LogicCapture& capture, const uint8_t* reply, int bytesRead) {
  const int n = ReplyStampCount(reply, bytesRead);
  // Sized for the cap, which ReplyStampCount never exceeds.
  uint32_t stamps[kMaxStampsPerReply];
  for (int i = 0; i < n; ++i) stamps[i] = ReadLe32(reply + 4 + 4 * i);
  return capture.Append(stamps, n);
}

WorkerHooks LogicWorkerHooks(LogicCapture& capture) {
  WorkerHooks hooks;
  hooks.texts = kLogicExitTexts;
  hooks.txDoneReleases = false;
  // The ReplyPacket argument is unused; the stamps are read from g_ReplyPacket. `capture` is held
  // by reference, so it must outlive the worker.
  hooks.handleReply = [&capture](ExchangeLoop& loop, const ReplyPacket&) {
    if (!AppendReplyStamps(capture, g_ReplyPacket, loop.BytesRead())) {
      // The buffer-full text goes through the loop's failure path, and returning false stops the
      // pass.
      loop.Fail(kLogicBufferFullText);
      return false;
    }
    return true;
  };
  return hooks;
}

uint32_t LogicThreadProc(LogicCapture& capture) { return RunExchangeLoop(LogicWorkerHooks(capture)); }

bool LogicCaptureRunning() { return g_ProtocolRunning.load(std::memory_order_acquire) != 0; }

bool StartLogicCapture(LogicCapture& capture, const std::function<void()>& runTimer) {
  StartSequence sequence;
  sequence.command = [] { return StartCommandBytes{kLogicStartMode, kEngineUart, 0x00}; };
  // Runs before the worker starts, so the stamps of an earlier capture never mix with the new
  // ones.
  sequence.runStarting = [&capture] {
    capture.Clear();
    return UiUpdate();
  };
  sequence.worker = [&capture] { return BindWorker(LogicThreadProc, capture); };
  sequence.highestPriority = false;
  sequence.runTimer = runTimer;
  const StartOutcome outcome = RunStartSequence(sequence);
  // The analyser shows its boxes itself: Run answers only whether the capture started.
  for (const MessageBoxCall& box : outcome.update.boxes) ShowMessageBox(box.text, box.caption, box.flags);
  return outcome.started;
}

void StopLogicCapture(EventPump& pump) { StopWorker(pump); }

}  // namespace vq
