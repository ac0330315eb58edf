// Registers the serial-bus consoles with the main dialog's buttons.
#pragma once

namespace vq {

class CDialogMainA;

// "ISO14230(KWP2000)" (1003) opens CDialog14230.
void RegisterSerialConsoles(CDialogMainA& mainDialog);

}  // namespace vq
