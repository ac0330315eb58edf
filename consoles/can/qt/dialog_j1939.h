// The J1939 console window: the CAN panel (controller groups fixed), the single frame of CTXB0
// with its identifier fields, the transport registers, the CTS frames, the TP.CM and TP.DT frames
// and the message buffer, and the buttons. Every control event goes to J1939Console; Start, Stop
// and the close refusals are the console base's.
#pragma once

#include "app/qt/console_dialog.h"
#include "consoles/can/j1939_console.h"

namespace vq {

class CDialogJ1939 : public ConsoleDialog {
  Q_OBJECT

 public:
  explicit CDialogJ1939(ConsoleHost* host);

  J1939Console& Logic() { return *logic_; }

 private:
  void BuildControls();

  J1939Console* logic_;
};

}  // namespace vq
