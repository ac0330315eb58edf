#include "consoles/serial/qt/serial_consoles.h"

#include "app/console_captions.h"
#include "app/qt/main_dialog.h"
#include "consoles/serial/qt/dialog_14230.h"
#include "consoles/serial/qt/dialog_vpw.h"
#include "consoles/serial/qt/dialog_lin.h"

namespace vq {

void RegisterSerialConsoles(CDialogMainA& mainDialog) {
  // One line per console: its button and its window class.
  mainDialog.RegisterConsole(ConsoleEntryFor(ConsoleId::kIso14230).buttonId, ConsoleFactoryOf<CDialog14230>());
  mainDialog.RegisterConsole(1007, [](ConsoleHost* host) -> ConsoleDialog* { return new CDialogVpw(host, false); });
  mainDialog.RegisterConsole(1008, [](ConsoleHost* host) -> ConsoleDialog* { return new CDialogVpw(host, true); });
  mainDialog.RegisterConsole(ConsoleEntryFor(ConsoleId::kLin).buttonId, ConsoleFactoryOf<CDiaglogLin>());
}

}  // namespace vq
