// The ISO 9141 user-mode console window: the register panel, the engine's frame-check and
// frame-length settings, the frame with its loop, the tester-present frame with its timer, and the
// Set and Run, Stop, Send and Send with Init. buttons. Leaving the window stops its timers too.
#pragma once

#include "app/qt/console_dialog.h"
#include "consoles/serial/user_mode_console.h"

namespace vq {

class CDialogUser : public ConsoleDialog {
  Q_OBJECT

 public:
  explicit CDialogUser(ConsoleHost* host);

  UserModeConsole& Logic() { return *logic_; }

 public slots:
  // Exit (and Esc): refused while running; otherwise the timers stop and the window closes.
  void OnBnClickedExit() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();

  UserModeConsole* logic_;  // owned by the console base
};

}  // namespace vq
