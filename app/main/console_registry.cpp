#include "app/main/console_registry.h"

#include "app/qt/main_dialog.h"

// Each console library that is built is announced by app/main/CMakeLists.txt.
#if defined(HAVE_VQ_SERIAL_QT) && __has_include("consoles/serial/qt/serial_consoles.h")
#include "consoles/serial/qt/serial_consoles.h"
#define VQ_REGISTER_SERIAL_CONSOLES 1
#endif

namespace vq {

// Every console library registers its consoles from here, one call per library; a button whose
// console is not registered stays disabled.
void RegisterConsoles(CDialogMainA& mainDialog) {
#ifdef VQ_REGISTER_SERIAL_CONSOLES
  RegisterSerialConsoles(mainDialog);
#endif
  (void)mainDialog;
}

}  // namespace vq
