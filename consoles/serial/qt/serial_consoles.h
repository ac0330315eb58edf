// Registers the serial-bus consoles with the main dialog's buttons.
#pragma once

namespace vq {

class CDialogMainA;

// Each serial-bus console's window behind its button in the console table (app/console_table.h).
void RegisterSerialConsoles(CDialogMainA& mainDialog);

}  // namespace vq
