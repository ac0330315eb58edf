// The UART test console window: bus pins and baud rate, up to 60 raw bytes with the Set and Run,
// Stop and Send buttons, and the "Sleep Test" group whose controls the window keeps out of reach.
#pragma once

#include "app/qt/console_dialog.h"
#include "consoles/serial/uart_test_console.h"

namespace vq {

class CDiaglogTestUart : public ConsoleDialog {
  Q_OBJECT

 public:
  explicit CDiaglogTestUart(ConsoleHost* host);

  UartTestConsole& Logic() { return *logic_; }

 private:
  void BuildControls();

  UartTestConsole* logic_;  // owned by the console base
};

}  // namespace vq
