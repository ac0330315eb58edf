// The base every console window builds on: the status setter, the Start and Stop buttons, the
// refusal to close while a worker runs, and the wiring of the console's logic (app/console_logic.h):
// the control binder, the console timers with their ticks, the buttons from a declarative table,
// and the updates a worker posts. A console window supplies its captions, its logic object and the
// layout of its controls; Start and Stop are the logic's (ConsoleLogic::Start and Stop), the window
// applies what they answer and refreshes its status. A console is created once by the main dialog
// and only hidden when it closes, so it keeps its settings until the program ends.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/console_logic.h"
#include "app/console_table.h"
#include "app/qt/console_host.h"
#include "app/qt/qt_console_timers.h"

class QCloseEvent;
class QGridLayout;
class QPushButton;

namespace vq {

class ControlBinder;

// What a push button of a console does.
enum class ButtonRole {
  kStart,   // Start ("Set and Run"): enabled while connected and stopped
  kStop,    // Stop: enabled while running
  kRun,     // to the logic's OnButton; enabled while running (Send, ...)
  kAction,  // to the logic's OnButton; left enabled (Default Set, ...)
  kExit,    // Exit: the running refusal, then closes
};

// One row of a console's button table.
struct ConsoleButton {
  int id;            // its number (objectName)
  const char* text;  // UTF-8
  ButtonRole role;
};

class ConsoleDialog : public QDialog {
  Q_OBJECT

 public:
  // `host` holds the console (its ConsoleParent is the Qt parent: the console is a top-level
  // window that lives as long as the host).
  ConsoleDialog(ConsoleHost* host, ConsoleCaptions captions);
  ~ConsoleDialog() override;

  ConsoleHost* Host() const { return host_; }

  // Caption from g_DeviceConnected, and the Start/Stop/Send enabling from g_DeviceConnected and
  // g_ProtocolRunning: connected and running: start buttons off, run buttons on; connected and
  // stopped: the reverse; not connected: all off.
  virtual void UpdateDeviceStatus();

  // The main dialog's list timer found the run flag clear (Stop, or a worker that ended by itself):
  // the console's own timers stop and its status is refreshed.
  virtual void OnWorkerEnded();

  const ConsoleCaptions& Captions() const { return captions_; }
  // The caption UpdateDeviceStatus sets in the current state.
  QString StatusCaption() const;

 public slots:
  // Start ("Set and Run"): the logic's Start with the main dialog's list timer, then
  // UpdateDeviceStatus; a run it started is shown running even if its worker has ended already
  // (the list timer's tick shows the end).
  virtual void OnBnClickedSetAndRun();
  // Stop: the logic's Stop (the user interface keeps running while the worker ends), then
  // UpdateDeviceStatus when it ended a worker.
  virtual void OnBnClickedStop();
  // Exit button (and Esc): refused while running; otherwise re-enables the main dialog's console
  // buttons and hides the window.
  virtual void OnBnClickedExit();
  // Esc: the same as Exit.
  void reject() override;

  // ---- The logic's wiring (nullptr/empty for a console without a logic object) ----------------
  ControlBinder* Binder() const { return binder_; }
  QtConsoleTimers& Timers() const { return *timers_; }
  // Applies an update of the logic to the window's controls.
  void Apply(const UiUpdate& update);

 protected:
  // ---- Wiring a logic object ------------------------------------------------------------------
  // Takes the console's logic (built on Timers()) and returns it typed. Call in the constructor's
  // initialiser list.
  template <typename Logic>
  Logic* Adopt(std::unique_ptr<Logic> logic) {
    Logic* typed = logic.get();
    logic_ = std::move(logic);
    return typed;
  }
  // After the controls are built: binds every numbered control to the logic, names the fields by
  // their labels (NameFieldsByLabels), routes the timers' ticks and the worker's posts to it, then
  // shows the logic's defaults (UpdateDeviceStatus,
  // LoadDefaultSettings, UpdateControls).
  void AttachLogic();
  // The buttons of `table` as a grid of `columns`, numbered, connected by their roles; none is a
  // default button (Return in an edit must not start or send anything).
  QGridLayout* MakeButtons(const std::vector<ConsoleButton>& table, int columns);

  // ---- What each console supplies -------------------------------------------------------------
  // Captions of the running refusal of Exit and of the window's close.
  virtual QString ExitRefusalCaption() const { return QStringLiteral("Please Stop VQ2640"); }
  virtual QString CloseRefusalCaption() const { return QStringLiteral("Please Stop VQ2640"); }

  // objectNames of the buttons enabled while stopped (Start) and while running (Stop, Send, ...):
  // from the button table; without one, Set and Run, and Stop and Send (app/console_buttons.h).
  virtual QStringList StartButtonNames() const;
  virtual QStringList RunButtonNames() const;
  // With a board connected, the start buttons enabled while stopped and the run buttons while
  // `running`; without one, all disabled.
  void EnableRunButtons(bool running);

  // Stops the console's own timers (the logic's StopTimers). Called when the main dialog finds that
  // the worker has ended.
  void StopConsoleTimers();

  // ---- Shared pieces ---------------------------------------------------------------------------
  // True while a worker runs; false (after the running box) otherwise. For Close-like handlers
  // of consoles with their own variants.
  bool RefuseWhileRunning(const QString& caption);
  // Re-enables the main dialog's buttons and hides the window.
  void CloseConsole();
  // Enables the child widget with objectName `name`, when there is one.
  void EnableControl(const QString& name, bool enable);

  void closeEvent(QCloseEvent* event) override;

 private:
  class Poster;

  ConsoleHost* host_;
  ConsoleCaptions captions_;
  QtConsoleTimers* timers_;
  std::unique_ptr<ConsoleLogic> logic_;
  ControlBinder* binder_ = nullptr;
  std::unique_ptr<Poster> poster_;
  QStringList startButtons_;
  QStringList runButtons_;
};

}  // namespace vq
