#include "consoles/can/qt/can_consoles.h"

#include "app/console_captions.h"
#include "app/qt/main_dialog.h"
#include "consoles/can/qt/dialog_15765.h"

namespace vq {

void RegisterCanConsoles(CDialogMainA& mainDialog) {
  mainDialog.RegisterConsole(ConsoleEntryFor(ConsoleId::kIso15765).buttonId,
                             [](CDialogMainA* m) { return new CDialog15765(m); });
}

}  // namespace vq
