/*
 * Tells the main dialog, for each serial console, which window to create for that console's button
 * in the console table. Most consoles use ConsoleFactoryOf with their window class; the two J1850
 * buttons share one class and use lambdas instead. Each factory hands the host on to the window it
 * creates.
 */
#include "consoles/serial/qt/serial_consoles.h"

#include "app/console_table.h"
#include "app/qt/main_dialog.h"
#include "consoles/serial/qt/dialog_14230.h"
#include "consoles/serial/qt/dialog_vpw.h"
#include "consoles/serial/qt/dialog_lin.h"
#include "consoles/serial/qt/dialog_j1708.h"
#include "consoles/serial/qt/dialog_kw1281.h"
#include "consoles/serial/qt/dialog_sci.h"
#include "consoles/serial/qt/dialog_test_uart.h"
#include "consoles/serial/qt/dialog_user.h"

namespace vq {

void RegisterSerialConsoles(CDialogMainA& mainDialog) {
  // One line per console: its button and its window class.
  mainDialog.RegisterConsole(ConsoleEntryFor(ConsoleId::kIso14230).buttonId, ConsoleFactoryOf<CDialog14230>());
  // The VPW and PWM buttons both create CDialogVpw; the lambdas carry the bus mode, false for VPW
  // and true for PWM, which a factory given only the class does not pass.
  mainDialog.RegisterConsole(ConsoleEntryFor(ConsoleId::kJ1850Vpw).buttonId,
                             [](ConsoleHost* host) -> ConsoleDialog* { return new CDialogVpw(host, false); });
  mainDialog.RegisterConsole(ConsoleEntryFor(ConsoleId::kJ1850Pwm).buttonId,
                             [](ConsoleHost* host) -> ConsoleDialog* { return new CDialogVpw(host, true); });
  mainDialog.RegisterConsole(ConsoleEntryFor(ConsoleId::kLin).buttonId, ConsoleFactoryOf<CDiaglogLin>());
  mainDialog.RegisterConsole(ConsoleEntryFor(ConsoleId::kKw1281).buttonId, ConsoleFactoryOf<CDialogKW1281>());
  mainDialog.RegisterConsole(ConsoleEntryFor(ConsoleId::kJ1708).buttonId, ConsoleFactoryOf<CDialogJ1708>());
  mainDialog.RegisterConsole(ConsoleEntryFor(ConsoleId::kUser).buttonId, ConsoleFactoryOf<CDialogUser>());
  mainDialog.RegisterConsole(ConsoleEntryFor(ConsoleId::kSci).buttonId, ConsoleFactoryOf<CDialogSCI>());
  mainDialog.RegisterConsole(ConsoleEntryFor(ConsoleId::kTestUart).buttonId, ConsoleFactoryOf<CDiaglogTestUart>());
}

}  // namespace vq
