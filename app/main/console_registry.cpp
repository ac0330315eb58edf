#include "app/main/console_registry.h"

#include "app/qt/main_dialog.h"

namespace vq {

// Each console library adds one line per console here, e.g.
//   mainDialog.RegisterConsole(1003, [](CDialogMainA* m) { return new CDialog14230(m); });
// A button whose console is not registered stays disabled.
void RegisterConsoles(CDialogMainA& mainDialog) { (void)mainDialog; }

}  // namespace vq
