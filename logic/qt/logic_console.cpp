/*
 * Registers a factory creating CDialogLogic under the logic console's button id in the main
 * dialog.
 */
#include "logic/qt/logic_console.h"

#include "app/console_table.h"
#include "app/qt/main_dialog.h"
#include "logic/qt/dialog_logic.h"

namespace vq {

void RegisterLogicConsole(CDialogMainA& mainDialog) {
  mainDialog.RegisterConsole(ConsoleEntryFor(ConsoleId::kLogic).buttonId,
                             ConsoleFactoryOf<CDialogLogic>());
}

}  // namespace vq
