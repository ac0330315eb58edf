// Registers the CAN consoles with the main dialog's buttons.
#pragma once

namespace vq {

class CDialogMainA;

// CDialog15765, CDialogJ1939 and CDialogTP20, each behind its button in the console table
// (app/console_table.h).
void RegisterCanConsoles(CDialogMainA& mainDialog);

}  // namespace vq
