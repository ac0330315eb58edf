// The Qt-free half of every console: the base its logic class derives from. It routes control
// events to the console's shared panel first (the register panel of its chip engine) and to the
// console's own handlers otherwise, holds the console's timers, names what Start needs (register
// download, start packet, worker) and lets a worker post status lines to the window from its own
// thread. The window half is app/qt/console_dialog.h; it applies what this answers.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "app/console_ui.h"
#include "device/worker.h"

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
  // A tick of one of the console's timers.
  virtual UiUpdate OnTimer(int /*id*/) { return UiUpdate(); }
  // Stop, and the end of a worker that ended by itself: the console's timers stop.
  virtual UiUpdate StopTimers() { return UiUpdate(); }

  // ---- State ----------------------------------------------------------------------------------
  // The register image's defaults ("Default Set" and the first show).
  virtual void LoadDefaultSettings() {}
  // Every control from the state (the dialog's first show).
  virtual UiUpdate UpdateControls() = 0;

  // ---- Start ----------------------------------------------------------------------------------
  // Writes the console's register image to the chip; false when a write failed.
  virtual bool DownloadRegisters() = 0;
  virtual StartCommandBytes StartCommand() const = 0;
  // The worker of a run: the family's worker procedure bound to this object (BindWorker).
  virtual WorkerBody Worker() = 0;
  virtual bool WorkerHighestPriority() const { return true; }
  virtual EngineReset ResetKind() const { return EngineReset::kProtocolEngine; }
  // Right before the worker starts (after CMD_START), e.g. to reset a block counter.
  virtual void OnRunStarting() {}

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

  // The console's own control events; a control it does not know gives an empty update.
  virtual UiUpdate OnOwnTextChanged(int /*id*/, const std::string& /*text*/) { return UiUpdate(); }
  virtual UiUpdate OnOwnFocusLost(int /*id*/, const std::string& /*text*/) { return UiUpdate(); }
  virtual UiUpdate OnOwnClicked(int /*id*/, bool /*checked*/) { return UiUpdate(); }
  virtual UiUpdate OnOwnSelectionChanged(int /*id*/, int /*index*/) { return UiUpdate(); }

 private:
  bool PanelOwns(int id) const { return panel_ != nullptr && panel_->Owns(id); }

  ConsoleTimers& timers_;
  ControlPanel* panel_ = nullptr;
  std::mutex posterMutex_;
  UiUpdatePoster* poster_ = nullptr;
};

}  // namespace vq
