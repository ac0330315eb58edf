// The Qt-free half of every console: the base its logic class derives from. It routes control
// events to the console's shared panel first (the register panel of its chip engine) and to the
// console's own handlers otherwise, runs Start and Stop (the one Start sequence, RunStartSequence,
// with the console's steps), sends the console's periodic frames on its timers, guards the Send
// buttons, and lets a worker post status lines to the window from its own thread. The window half
// is app/qt/console_dialog.h; it applies what this answers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/console_ui.h"
#include "device/worker.h"
#include "platform/message_box.h"

namespace vq {

// The engine reset of a console's Start.
enum class EngineReset {
  kProtocolEngine,  // ResetProtocolEngine before the download (UART-engine consoles)
  kJ1850Engine,     // ResetJ1850Engine after the download (J1850)
  kNone,            // no reset (CAN)
};

// The start packet's bytes after CMD_START.
struct StartCommandBytes {
  uint8_t mode = 0;
  uint8_t family = 0;
  uint8_t extra = 0;
};

// The steps of one Start, with what differs between its users as data; RunStartSequence runs them
// in the order every console shares.
struct StartSequence {
  // Caption of the plug-in box a Start without a device shows.
  std::string notConnectedCaption = "Device not Connect";
  EngineReset reset = EngineReset::kProtocolEngine;
  // The register download: false when a write failed. Empty: nothing is downloaded.
  std::function<bool()> download;
  // The box of a failed download, and of a failed start packet where that is checked.
  MessageBoxCall downloadError{"Device Error !", "Error", kMbOk | kMbIconExclamation};
  // The start packet's bytes, asked for after the download (a set-up may complete the image).
  std::function<StartCommandBytes()> command;
  // A failed start packet write ends Start with the download's box; unchecked, the run goes on.
  bool startPacketChecked = false;
  // Right before the worker starts (after CMD_START), e.g. to reset a block counter.
  std::function<UiUpdate()> runStarting;
  // The worker, asked for right before it starts.
  std::function<WorkerBody()> worker;
  bool highestPriority = true;
  // A worker that could not start: what runStarting started stops again.
  std::function<UiUpdate()> stopTimers;
  // Once the worker runs: the timer that follows the run (the main dialog's list timer, or the
  // logic analyser's own tick).
  std::function<void()> runTimer;
};

struct StartOutcome {
  bool started = false;  // a worker runs
  UiUpdate update;       // the boxes to show, and what runStarting and stopTimers changed
};

struct StopOutcome {
  bool stopped = false;  // a worker ran and has ended; the console's timers are stopped
  UiUpdate update;       // what the timers' stop or the console's own answer changed
};

// Start: nothing while a worker runs; without a device the plug-in box; otherwise the requests a
// failed run left are dropped (ClearRunRequests), then the engine reset (ResetProtocolEngine
// before the download, ResetJ1850Engine after it), the download (its failure ends Start with its
// box), CMD_START, runStarting, the worker (StartWorker; a worker that cannot start gets the stop
// packet sent for it, so the engine does not keep running, and stopTimers), then the run timer. A
// worker that ended by itself a moment ago is waited for first, so its stop packet never follows
// the new start.
StartOutcome RunStartSequence(const StartSequence& sequence);

// What a Send waits for besides a running worker.
enum class SendWait {
  kNothing,       // the queueing call itself refuses while a packet waits
  kQueuedFrame,   // g_SendFrameRequest: a frame still waits in the mailbox
  kLongTransfer,  // g_MultiFrameSendPending: a CAN long transfer still waits
};

// A frame a console sends again and again on a timer of its own (tester present, keep-alive, wake,
// loop): the timer's id, the shortest period it runs with, and what a tick queues. A tick queues
// only while a worker runs and no frame waits in the mailbox: a frame queued without a worker would
// go out in the first pass of a later run.
class PeriodicFrame {
 public:
  PeriodicFrame(ConsoleTimers& timers, int timerId, int minimumPeriodMs, std::function<void()> queue);

  // Starts the timer, or restarts it with the new period: `periodMs`, at least the minimum.
  void Arm(int periodMs);
  void Stop();
  // The timer runs.
  bool Armed() const;
  // A tick of the console's timer `id`: false when it is not this frame's.
  bool Tick(int id) const;

 private:
  ConsoleTimers& timers_;
  int timerId_;
  int minimumPeriodMs_;
  std::function<void()> queue_;
};

// Controls several consoles share, configured per console (the K-line register panel): it owns
// some control numbers and answers their events.
class ControlPanel : public ControlEventSink {
 public:
  virtual bool Owns(int id) const = 0;
  // Every control of the panel from the state (the dialog's first show).
  virtual UiUpdate ShowAll() const = 0;
};

// Where updates posted from any thread go: the window applies them on the user-interface thread,
// in the order posted.
class UiUpdatePoster {
 public:
  virtual ~UiUpdatePoster() = default;
  virtual void Post(UiUpdate update) = 0;
};

// Keeps every posted update (tests).
class RecordingUiPoster : public UiUpdatePoster {
 public:
  void Post(UiUpdate update) override;
  std::vector<UiUpdate> Updates() const;

 private:
  mutable std::mutex mutex_;
  std::vector<UiUpdate> updates_;
};

class ConsoleLogic : public ControlEventSink {
 public:
  ~ConsoleLogic() override = default;
  ConsoleLogic(const ConsoleLogic&) = delete;
  ConsoleLogic& operator=(const ConsoleLogic&) = delete;

  // ---- Control events: the panel's controls to the panel, the others to the console ----------
  UiUpdate OnTextChanged(int id, const std::string& text) final;
  UiUpdate OnFocusLost(int id, const std::string& text) final;
  UiUpdate OnClicked(int id, bool checked) final;
  UiUpdate OnSelectionChanged(int id, int index) final;
  // A push button that is neither Start, Stop nor Exit (Send, Default Set, ...).
  virtual UiUpdate OnButton(int /*id*/) { return UiUpdate(); }
  // A tick of one of the console's timers: its periodic frame queues (see PeriodicFrame).
  UiUpdate OnTimer(int id);
  // Stop, and the end of a worker that ended by itself: every periodic frame stops, then the
  // console's own resets (OnTimersStopped).
  UiUpdate StopTimers();

  // ---- State ----------------------------------------------------------------------------------
  // The register image's defaults ("Default Set" and the first show).
  virtual void LoadDefaultSettings() {}
  // Every control from the state (the dialog's first show).
  virtual UiUpdate UpdateControls() = 0;

  // ---- Start and Stop ---------------------------------------------------------------------------
  // Start ("Set and Run"): RunStartSequence with this console's steps below; `listTimer` starts
  // the main dialog's list timer once the worker runs.
  StartOutcome Start(const std::function<void()>& listTimer = {});
  // Stop: ends the worker (`pump` keeps the events flowing meanwhile) and stops the console's
  // timers. While no worker runs: only OnStopWithoutWorker (the timers of a worker that ended by
  // itself stop when the main dialog's list timer notices it).
  StopOutcome Stop(EventPump& pump = UiEventPump());

  // Writes the console's register image to the chip; false when a write failed.
  virtual bool DownloadRegisters() = 0;
  virtual StartCommandBytes StartCommand() const = 0;
  // The worker of a run: the family's worker procedure bound to this object (BindWorker).
  virtual WorkerBody Worker() = 0;
  virtual bool WorkerHighestPriority() const { return true; }
  virtual EngineReset ResetKind() const { return EngineReset::kProtocolEngine; }
  // Right before the worker starts (after CMD_START), e.g. to reset a block counter or to arm a
  // periodic frame.
  virtual UiUpdate OnRunStarting() { return UiUpdate(); }
  // Caption of the plug-in box ("Device not Connect", "Device Not Connect", ...).
  virtual const char* NotConnectedCaption() const { return "Device not Connect"; }
  // The failed download's box: "Device Error !" with the caption "Error" unless overridden.
  virtual MessageBoxCall DownloadError() const;
  // A failed start packet write ends Start with the download's box (no worker is started).
  virtual bool ReportsFailedStartPacket() const { return false; }

  // ---- From the worker thread -------------------------------------------------------------------
  // Hands `update` to the window, which applies it on the user-interface thread (a worker's
  // status line). Safe from any thread; nothing happens while no window is attached.
  void PostUiUpdate(UiUpdate update);
  // The window attaches itself (nullptr detaches; the window does so before it goes).
  void SetUiPoster(UiUpdatePoster* poster);

  ConsoleTimers& Timers() const { return timers_; }
  ControlPanel* Panel() const { return panel_; }

 protected:
  explicit ConsoleLogic(ConsoleTimers& timers) : timers_(timers) {}

  // The shared panel whose controls get their events first (it lives as long as this object).
  void SetPanel(ControlPanel* panel) { panel_ = panel; }

  // A periodic frame on the console's timer `timerId` (it lives as long as this object).
  PeriodicFrame& AddPeriodicFrame(int timerId, int minimumPeriodMs, std::function<void()> queue);
  // After StopTimers has stopped the periodic frames: the console's own resets (an Enable box
  // back, a button's text).
  virtual UiUpdate OnTimersStopped() { return UiUpdate(); }
  // Stop while no worker runs (one that ended by itself a moment ago, before the list timer
  // noticed): nothing unless a console has something to take down.
  virtual UiUpdate OnStopWithoutWorker() { return UiUpdate(); }

  // The "must be running" guard of the Send-like buttons: true when a worker runs and nothing
  // `wait` names still waits. Without a worker `update` gets the plug-in box under `caption`; a
  // waiting frame or long transfer refuses silently.
  static bool MayQueue(UiUpdate& update, const char* caption, SendWait wait = SendWait::kNothing);

  // The console's own control events; a control it does not know gives an empty update.
  virtual UiUpdate OnOwnTextChanged(int /*id*/, const std::string& /*text*/) { return UiUpdate(); }
  virtual UiUpdate OnOwnFocusLost(int /*id*/, const std::string& /*text*/) { return UiUpdate(); }
  virtual UiUpdate OnOwnClicked(int /*id*/, bool /*checked*/) { return UiUpdate(); }
  virtual UiUpdate OnOwnSelectionChanged(int /*id*/, int /*index*/) { return UiUpdate(); }

 private:
  bool PanelOwns(int id) const { return panel_ != nullptr && panel_->Owns(id); }

  ConsoleTimers& timers_;
  ControlPanel* panel_ = nullptr;
  std::vector<std::unique_ptr<PeriodicFrame>> periodicFrames_;
  std::mutex posterMutex_;
  UiUpdatePoster* poster_ = nullptr;
};

}  // namespace vq
