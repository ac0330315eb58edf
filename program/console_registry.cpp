#include "program/console_registry.h"

#include "app/qt/main_dialog.h"
#include "consoles/can/qt/can_consoles.h"
#include "consoles/serial/qt/serial_consoles.h"
#include "logic/qt/logic_console.h"
#include "simulator/qt/dialog_obd_simu.h"

namespace vq {

// One call per console family; a button whose console is not registered stays disabled.
void RegisterConsoles(CDialogMainA& mainDialog) {
  RegisterSerialConsoles(mainDialog);
  RegisterCanConsoles(mainDialog);
  RegisterSimulatorConsoles(mainDialog);
  RegisterLogicConsole(mainDialog);
}

}  // namespace vq
