// The SAE J1708 console window: the register panel with the message period, the frame-check
// settings, and the message [MID][data][checksum] with the Set and Run, Stop and Send buttons.
#pragma once

#include "app/qt/console_dialog.h"
#include "consoles/serial/j1708_console.h"

namespace vq {

class CDialogJ1708 : public ConsoleDialog {
  Q_OBJECT

 public:
  explicit CDialogJ1708(ConsoleHost* host);

  J1708Console& Logic() { return *logic_; }

 private:
  void BuildControls();

  J1708Console* logic_;  // owned by the console base
};

}  // namespace vq
