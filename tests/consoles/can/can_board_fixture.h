// The set-up of the CAN tests that run a worker against the emulated board: the exchange-loop
// fixture with the register-write buffer cleared (so a write's byte 3 is known), the board's log
// empty and no long transfer left pending before or after.
#pragma once

#include <cstring>

#include "device/usb_link.h"
#include "device/worker.h"
#include "tests/support/exchange_loop_fixture.h"

namespace vq::test {

class CanBoardFixture : public ExchangeLoopTest {
 protected:
  void SetUp() override {
    ExchangeLoopTest::SetUp();
    std::memset(g_RegCmdPacket, 0, sizeof g_RegCmdPacket);
    board().ClearLog();
    g_MultiFrameSendPending.store(0);
  }
  void TearDown() override {
    ExchangeLoopTest::TearDown();
    g_MultiFrameSendPending.store(0);
  }
};

}  // namespace vq::test
