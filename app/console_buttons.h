// The buttons the console windows share, by the same numbers: Set and Run starts the console's
// run, Stop ends it, Send queues its frame (the logic analyser shares only Stop, the ECU simulator
// starts and stops with buttons of its own). Other windows give these numbers to buttons of their
// own (the main dialog's console buttons, the LIN ID-table editor, the simulator and its editors);
// those keep their own names.
#pragma once

namespace vq {
namespace console_buttons {
constexpr int kSetAndRun = 1014;
constexpr int kStop = 1003;
constexpr int kSend = 1015;
}  // namespace console_buttons
}  // namespace vq
