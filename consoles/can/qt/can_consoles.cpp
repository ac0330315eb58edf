/*
 * Registers the three CAN console windows with the main dialog. Each console's button number from
 * the console table is paired with a factory for its window class.
 */
#include "consoles/can/qt/can_consoles.h"

#include "app/console_table.h"
#include "app/qt/main_dialog.h"
#include "consoles/can/qt/dialog_15765.h"
#include "consoles/can/qt/dialog_j1939.h"
#include "consoles/can/qt/dialog_tp20.h"

namespace vq {

void RegisterCanConsoles(CDialogMainA& mainDialog) {
  // One line per console: its button and its window class.
  mainDialog.RegisterConsole(ConsoleEntryFor(ConsoleId::kIso15765).buttonId, ConsoleFactoryOf<CDialog15765>());
  mainDialog.RegisterConsole(ConsoleEntryFor(ConsoleId::kJ1939).buttonId, ConsoleFactoryOf<CDialogJ1939>());
  mainDialog.RegisterConsole(ConsoleEntryFor(ConsoleId::kTp20).buttonId, ConsoleFactoryOf<CDialogTP20>());
}

}  // namespace vq
