// The console window fixture with the CAN family's consoles: no long transfer pending before or
// after a test, and the trace ring's CAN frames at hand.
#pragma once

#include <functional>
#include <vector>

#include "device/worker.h"
#include "consoles/can/qt/can_consoles.h"
#include "tests/consoles/can/can_trace.h"
#include "tests/support/console_window_fixture.h"

namespace vq::test {

template <typename Dialog>
class CanWindowTest : public ConsoleWindowTest<Dialog> {
 protected:
  void RegisterConsoles(CDialogMainA& main) override { RegisterCanConsoles(main); }
  void PrepareBoard() override { g_MultiFrameSendPending.store(0); }
  void TearDown() override {
    ConsoleWindowTest<Dialog>::TearDown();
    g_MultiFrameSendPending.store(0);
  }

  using Seen = SeenCanFrame;
  static std::vector<Seen> Trace() { return CanTrace(); }
  static size_t CountIf(const std::function<bool(const Seen&)>& pred) { return CountCanTrace(pred); }
};

}  // namespace vq::test
