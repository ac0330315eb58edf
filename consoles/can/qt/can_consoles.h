// Registers the CAN consoles with the main dialog's buttons.
#pragma once

namespace vq {

class CDialogMainA;

// "ISO15765" (1006) opens CDialog15765, "J1939" (1009) CDialogJ1939, "VW TP2.0" (1010) CDialogTP20.
void RegisterCanConsoles(CDialogMainA& mainDialog);

}  // namespace vq
