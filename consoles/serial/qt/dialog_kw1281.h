// The KW1281 console window: the register panel, the block builder with its loop, the keep-alive
// block with its timer, and the Set and Run, Stop, Send and Initialization buttons. Every control
// event, button and tick goes to Kw1281Console through the console base.
#pragma once

#include "app/qt/console_dialog.h"
#include "consoles/serial/kw1281_console.h"

namespace vq {

class CDialogKW1281 : public ConsoleDialog {
  Q_OBJECT

 public:
  explicit CDialogKW1281(ConsoleHost* host);

  Kw1281Console& Logic() { return *logic_; }

 private:
  void BuildControls();

  Kw1281Console* logic_;  // owned by the console base
};

}  // namespace vq
