#include "consoles/serial/qt/serial_consoles.h"

#include "app/console_captions.h"
#include "app/qt/main_dialog.h"
#include "consoles/serial/qt/dialog_14230.h"

namespace vq {

void RegisterSerialConsoles(CDialogMainA& mainDialog) {
  mainDialog.RegisterConsole(ConsoleEntryFor(ConsoleId::kIso14230).buttonId,
                             [](CDialogMainA* m) { return new CDialog14230(m); });
}

}  // namespace vq
