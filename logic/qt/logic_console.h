// Registers the logic analyser with the main dialog's "K Logic" button.
#pragma once

namespace vq {

class CDialogMainA;

void RegisterLogicConsole(CDialogMainA& mainDialog);

}  // namespace vq
