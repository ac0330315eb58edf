// Registers every console the program has with the main dialog's buttons.
#pragma once

namespace vq {

class CDialogMainA;

void RegisterConsoles(CDialogMainA& mainDialog);

}  // namespace vq
