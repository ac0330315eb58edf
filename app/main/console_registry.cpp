#include "app/main/console_registry.h"

#include "app/qt/main_dialog.h"
#ifdef HAVE_VQ_SERIAL_QT
#include "consoles/serial/qt/serial_consoles.h"
#endif

namespace vq {

// Each console library adds one line per console here, e.g.
//   mainDialog.RegisterConsole(1003, [](CDialogMainA* m) { return new CDialog14230(m); });
// A button whose console is not registered stays disabled.
void RegisterConsoles(CDialogMainA& mainDialog) {
#ifdef HAVE_VQ_SERIAL_QT
  RegisterSerialConsoles(mainDialog);
#endif
  (void)mainDialog;
}

}  // namespace vq
