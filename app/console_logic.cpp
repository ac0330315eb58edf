/*
 * Runs the Start sequence every console shares, plus the base console's event routing, periodic
 * frames and posting. RunStartSequence reads the shared flags g_ProtocolRunning and
 * g_DeviceConnected and calls a StartSequence's steps in a fixed order; ConsoleLogic::Start fills
 * that sequence from the console's virtual steps. Periodic frames tick through OnTimer and stop
 * together in StopTimers. PostUiUpdate and SetUiPoster share one mutex, so a worker's post and the
 * window's detaching never overlap.
 */
#include "app/console_logic.h"

#include <algorithm>
#include <utility>

#include "app/console_table.h"
#include "device/board_ops.h"
#include "device/usb_link.h"

namespace vq {

StartOutcome RunStartSequence(const StartSequence& sequence) {
  StartOutcome outcome;
  // A second Start while a worker runs returns an empty outcome: not started, no box.
  if (g_ProtocolRunning.load()) return outcome;
  if (!g_DeviceConnected.load()) {
    outcome.update.Box(kPlugInDeviceText, sequence.notConnectedCaption, kMbOk | kMbIconExclamation);
    return outcome;
  }
  // A worker that ended by itself may still be sending its stop packet: it goes out first.
  WaitForEndingWorker(UiEventPump());
  // What a failed run left queued is dropped, whether this Start gets as far as a worker or not.
  ClearRunRequests();
  // The two resets sit on either side of the download; kNone skips both.
  if (sequence.reset == EngineReset::kProtocolEngine) board::ResetProtocolEngine();
  const MessageBoxCall& error = sequence.downloadError;
  // An empty download step skips the download; a failed one ends Start before any start packet is
  // sent.
  if (sequence.download && !sequence.download()) {
    outcome.update.Box(error.text, error.caption, error.flags);
    return outcome;
  }
  if (sequence.reset == EngineReset::kJ1850Engine) board::ResetJ1850Engine();

  const StartCommandBytes start = sequence.command ? sequence.command() : StartCommandBytes{};
  // The packet is always sent first; its failure ends Start only when the console checks it, and
  // then with the download's box.
  if (!board::SendStartCommand(start.mode, start.family, start.extra) && sequence.startPacketChecked) {
    outcome.update.Box(error.text, error.caption, error.flags);
    return outcome;
  }
  // Appending runStarting's changes before the worker starts lets a failed start add stopTimers'
  // resets after them in the same update.
  if (sequence.runStarting) outcome.update.Append(sequence.runStarting());
  if (!StartWorker(sequence.worker ? sequence.worker() : WorkerBody(), sequence.highestPriority)) {
    // No worker to send the stop packet: send it here so the engine does not keep running; the
    // timers started for the run stop with it.
    board::SendStopCommand();
    if (sequence.stopTimers) outcome.update.Append(sequence.stopTimers());
    return outcome;
  }
  outcome.started = true;
  if (sequence.runTimer) sequence.runTimer();
  return outcome;
}

PeriodicFrame::PeriodicFrame(ConsoleTimers& timers, int timerId, int minimumPeriodMs, std::function<void()> queue)
    : timers_(timers), timerId_(timerId), minimumPeriodMs_(minimumPeriodMs), queue_(std::move(queue)) {}

// For example, with a minimum of 100 ms, Arm(40) runs the timer every 100 ms and Arm(250) every
// 250 ms.
void PeriodicFrame::Arm(int periodMs) { timers_.SetTimer(timerId_, std::max(periodMs, minimumPeriodMs_)); }

void PeriodicFrame::Stop() { timers_.KillTimer(timerId_); }

bool PeriodicFrame::Armed() const { return timers_.IsRunning(timerId_); }

bool PeriodicFrame::Tick(int id) const {
  // Returning true for its own id, even when nothing is queued, tells OnTimer the tick is taken.
  if (id != timerId_) return false;
  if (g_ProtocolRunning.load() && !g_SendFrameRequest.load() && queue_) queue_();
  return true;
}

void RecordingUiPoster::Post(UiUpdate update) {
  std::lock_guard<std::mutex> lock(mutex_);
  updates_.push_back(std::move(update));
}

// Returns a copy under the lock, so a test can read while a worker still posts.
std::vector<UiUpdate> RecordingUiPoster::Updates() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return updates_;
}

// The panel gets the event only when one is set and claims the id.
UiUpdate ConsoleLogic::OnTextChanged(int id, const std::string& text) {
  return PanelOwns(id) ? panel_->OnTextChanged(id, text) : OnOwnTextChanged(id, text);
}

UiUpdate ConsoleLogic::OnFocusLost(int id, const std::string& text) {
  return PanelOwns(id) ? panel_->OnFocusLost(id, text) : OnOwnFocusLost(id, text);
}

UiUpdate ConsoleLogic::OnClicked(int id, bool checked) {
  return PanelOwns(id) ? panel_->OnClicked(id, checked) : OnOwnClicked(id, checked);
}

UiUpdate ConsoleLogic::OnSelectionChanged(int id, int index) {
  return PanelOwns(id) ? panel_->OnSelectionChanged(id, index) : OnOwnSelectionChanged(id, index);
}

// The first frame whose timer id matches takes the tick; an id no frame has is ignored, and the
// answer is always empty.
UiUpdate ConsoleLogic::OnTimer(int id) {
  for (const auto& frame : periodicFrames_) {
    if (frame->Tick(id)) break;
  }
  return UiUpdate();
}

UiUpdate ConsoleLogic::StopTimers() {
  for (const auto& frame : periodicFrames_) frame->Stop();
  return OnTimersStopped();
}

PeriodicFrame& ConsoleLogic::AddPeriodicFrame(int timerId, int minimumPeriodMs, std::function<void()> queue) {
  // Each frame is held by pointer so the returned reference stays valid when later frames grow the
  // vector.
  periodicFrames_.push_back(std::make_unique<PeriodicFrame>(timers_, timerId, minimumPeriodMs, std::move(queue)));
  return *periodicFrames_.back();
}

MessageBoxCall ConsoleLogic::DownloadError() const {
  return {"Device Error !", "Error", kMbOk | kMbIconExclamation};
}

StartOutcome ConsoleLogic::Start(const std::function<void()>& listTimer) {
  StartSequence sequence;
  sequence.notConnectedCaption = NotConnectedCaption();
  sequence.reset = ResetKind();
  sequence.download = [this] { return DownloadRegisters(); };
  sequence.downloadError = DownloadError();
  sequence.command = [this] { return StartCommand(); };
  sequence.startPacketChecked = ReportsFailedStartPacket();
  sequence.runStarting = [this] { return OnRunStarting(); };
  sequence.worker = [this] { return Worker(); };
  sequence.highestPriority = WorkerHighestPriority();
  sequence.stopTimers = [this] { return StopTimers(); };
  sequence.runTimer = listTimer;
  return RunStartSequence(sequence);
}

StopOutcome ConsoleLogic::Stop(EventPump& pump) {
  StopOutcome outcome;
  // Without a worker, stopped stays false and the timers are not touched here; only the console's
  // own answer is returned.
  if (!g_ProtocolRunning.load()) {
    outcome.update = OnStopWithoutWorker();
    return outcome;
  }
  StopWorker(pump);
  outcome.stopped = true;
  outcome.update = StopTimers();
  return outcome;
}

bool ConsoleLogic::MayQueue(UiUpdate& update, const char* caption, SendWait wait) {
  if (!g_ProtocolRunning.load()) {
    update.Box(kPlugInDeviceText, caption, kMbOk | kMbIconExclamation);
    return false;
  }
  // kNothing passes once a worker runs, leaving the refusal to the queueing call.
  switch (wait) {
    case SendWait::kQueuedFrame:
      return !g_SendFrameRequest.load();
    case SendWait::kLongTransfer:
      return !g_MultiFrameSendPending.load();
    case SendWait::kNothing:
      break;
  }
  return true;
}

void ConsoleLogic::PostUiUpdate(UiUpdate update) {
  // The lock keeps the window from detaching while a post is on its way to it.
  std::lock_guard<std::mutex> lock(posterMutex_);
  // With no window attached the update is dropped.
  if (poster_ != nullptr) poster_->Post(std::move(update));
}

void ConsoleLogic::SetUiPoster(UiUpdatePoster* poster) {
  // Taking the same lock makes a detach wait for a post already under way.
  std::lock_guard<std::mutex> lock(posterMutex_);
  poster_ = poster;
}

}  // namespace vq
