// The SCI console window: the register panel with the SCI pin pairs and the two SCI modes, the
// engine's frame-check and frame-length settings, and one frame of raw bytes with the Set and Run,
// Stop and Send buttons.
#pragma once

#include "app/qt/console_dialog.h"
#include "consoles/serial/sci_console.h"

namespace vq {

class CDialogSCI : public ConsoleDialog {
  Q_OBJECT

 public:
  explicit CDialogSCI(ConsoleHost* host);

  SciConsole& Logic() { return *logic_; }

 private:
  void BuildControls();

  SciConsole* logic_;  // owned by the console base
};

}  // namespace vq
