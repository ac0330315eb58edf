// The base every console window builds on: the status setter, the Start and Stop sequences, and
// the refusal to close while a worker runs. A console supplies its captions, its register
// download, its start packet and its worker; the base runs them in the order every console
// shares. A console is created once by the main dialog and only hidden when it closes, so it keeps
// its settings until the program ends.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "app/console_captions.h"
#include "platform/worker_thread.h"

class QCloseEvent;

namespace vq {

class CDialogMainA;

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

class ConsoleDialog : public QDialog {
  Q_OBJECT

 public:
  // `mainDialog` owns the console (it is the Qt parent: the console is a top-level window that
  // lives as long as the main dialog) and is the worker's argument.
  ConsoleDialog(CDialogMainA* mainDialog, ConsoleCaptions captions);
  ~ConsoleDialog() override;

  CDialogMainA* m_pMainDialog;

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
  // Start ("Set and Run"): refused while running; without a device, the plug-in box; then the
  // engine reset, the register download, CMD_START, the worker, the main dialog's list timer and
  // UpdateDeviceStatus.
  virtual void OnBnClickedSetAndRun();
  // Stop: nothing while no worker runs; otherwise ends the worker (the user interface keeps
  // running meanwhile), stops the console's own timers and refreshes the status.
  virtual void OnBnClickedStop();
  // Exit button (and Esc): refused while running; otherwise re-enables the main dialog's console
  // buttons and hides the window.
  virtual void OnBnClickedExit();
  // Esc: the same as Exit.
  void reject() override;

 protected:
  // ---- What each console supplies ------------------------------------------------------------
  // Writes the console's register image to the chip; false when a write failed.
  virtual bool DownloadRegisters() = 0;
  virtual StartCommandBytes StartCommand() const = 0;
  virtual ThreadProc WorkerProc() const = 0;
  virtual bool WorkerHighestPriority() const { return true; }
  virtual EngineReset ResetKind() const { return EngineReset::kProtocolEngine; }

  // Caption of the plug-in box ("Device not Connect", "Device Not Connect", ...).
  virtual QString NotConnectedCaption() const { return QStringLiteral("Device not Connect"); }
  // The download failure's box; "Device Error !" with the caption "Error" unless overridden.
  virtual void ShowDownloadError();
  // Captions of the running refusal of Exit and of the window's close.
  virtual QString ExitRefusalCaption() const { return QStringLiteral("Please Stop VQ2640"); }
  virtual QString CloseRefusalCaption() const { return QStringLiteral("Please Stop VQ2640"); }

  // objectNames of the buttons enabled while stopped (Start) and while running (Stop, Send, ...).
  virtual QStringList StartButtonNames() const { return {QStringLiteral("1014")}; }
  virtual QStringList RunButtonNames() const {
    return {QStringLiteral("1003"), QStringLiteral("1015")};
  }

  // Called right before the worker starts (after CMD_START), e.g. to reset a block counter.
  virtual void OnRunStarting() {}
  // Kills the console's own timers, so none queues a frame while no worker runs. Called by Stop
  // and when the main dialog finds that the worker has ended.
  virtual void StopConsoleTimers() {}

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
  ConsoleCaptions captions_;
};

}  // namespace vq
