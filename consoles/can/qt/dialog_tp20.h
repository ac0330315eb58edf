// The TP2.0 console window: the CAN panel (controller groups fixed, 11-bit identifiers), the single
// frame of CTXB0, the channel set-up, connection set-up, ACK and First Frame templates, the
// CTP20CTRL and timer settings, the message buffer with CCF_DL, the tester-present group and the
// buttons. Every control event goes to Tp20Console; Start, Stop and the close refusals are the
// console base's.
#pragma once

#include "app/qt/console_dialog.h"
#include "consoles/can/tp20_console.h"

namespace vq {

class CDialogTP20 : public ConsoleDialog {
  Q_OBJECT

 public:
  explicit CDialogTP20(ConsoleHost* host);

  Tp20Console& Logic() { return *logic_; }

 private:
  void BuildControls();

  Tp20Console* logic_;
};

}  // namespace vq
