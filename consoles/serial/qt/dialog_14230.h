// The ISO 14230 (KWP2000) console window: the register panel, the request-frame builder with its
// loop, the tester-present frame with its timer, and the Start/Stop/Send buttons. The window only
// shows: every control event goes to Iso14230Console, and what it answers is applied here. Start,
// Stop and the close refusals are the console base's.
#pragma once

#include "app/qt/console_dialog.h"
#include "consoles/serial/iso14230_console.h"

namespace vq {

class ControlBinder;
class KLineRegisterPanel;
class QtConsoleTimers;

class CDialog14230 : public ConsoleDialog {
  Q_OBJECT

 public:
  explicit CDialog14230(CDialogMainA* mainDialog);
  ~CDialog14230() override;

  Iso14230Console& Logic() { return logic_; }
  QtConsoleTimers& Timers() { return *timers_; }
  ControlBinder& Binder() { return *binder_; }

  // Operations of the window (the register download is Logic().WriteISO14230Registers()).
  void LoadDefaultSettings();
  void UpdateControls();
  void OnBnClickedSend();
  void OnBnClickedSendWithInit();
  void OnBnClickedDefaultSet() {}  // the button is there; it does nothing
  void OnTimer(int id);

 protected:
  bool DownloadRegisters() override;
  StartCommandBytes StartCommand() const override;
  ThreadProc WorkerProc() const override;
  QString ExitRefusalCaption() const override;
  QString CloseRefusalCaption() const override;
  QStringList RunButtonNames() const override;
  void StopConsoleTimers() override;

 private:
  void BuildControls();

  QtConsoleTimers* timers_;  // before logic_: the logic runs its timers through it
  Iso14230Console logic_;
  KLineRegisterPanel* panel_ = nullptr;
  ControlBinder* binder_ = nullptr;
};

}  // namespace vq
