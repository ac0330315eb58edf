// The ISO 15765 console window: the CAN panel, the single frame of CTXB0, the transport settings,
// the two flow-control frames, the First Frame with its long buffer, the tester-present frame and
// the buttons. The window only shows: every control event goes to Iso15765Console, and what it
// answers is applied here. Start, Stop and the close refusals are the console base's.
#pragma once

#include "app/qt/console_dialog.h"
#include "consoles/can/iso15765_console.h"

namespace vq {

class CanRegisterPanel;

class CDialog15765 : public ConsoleDialog {
  Q_OBJECT

 public:
  explicit CDialog15765(ConsoleHost* host);

  Iso15765Console& Logic() { return *logic_; }

 private:
  void BuildControls();

  Iso15765Console* logic_;
  CanRegisterPanel* panel_ = nullptr;
};

}  // namespace vq
