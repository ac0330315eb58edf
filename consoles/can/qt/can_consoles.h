// Registers the CAN consoles with the main dialog's buttons.
#pragma once

namespace vq {

class CDialogMainA;

// "ISO15765" (1006) opens CDialog15765.
void RegisterCanConsoles(CDialogMainA& mainDialog);

}  // namespace vq
