// The ISO 14230 (KWP2000) console window: the register panel, the request-frame builder with its
// loop, the tester-present frame with its timer, and the Start/Stop/Send buttons. The window only
// shows: every control event, button and timer tick goes to Iso14230Console through the console
// base, and what it answers is applied here. Start, Stop and the close refusals are the base's.
#pragma once

#include "app/qt/console_dialog.h"
#include "consoles/serial/iso14230_console.h"

namespace vq {

class KLineRegisterPanel;

class CDialog14230 : public ConsoleDialog {
  Q_OBJECT

 public:
  explicit CDialog14230(ConsoleHost* host);

  Iso14230Console& Logic() { return *logic_; }

 protected:
  QString ExitRefusalCaption() const override;
  QString CloseRefusalCaption() const override;

 private:
  void BuildControls();

  Iso14230Console* logic_;  // owned by the console base
  KLineRegisterPanel* panel_ = nullptr;
};

}  // namespace vq
