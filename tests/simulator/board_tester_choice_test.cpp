// The program's emulated board puts an OBD tester on the bus when the simulator starts on J1850 or
// CAN, although its start packets are the J1850 and ISO 15765 consoles' own; the consoles keep
// their ECU peers, also right after a simulator run.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "consoles/can/iso15765_console.h"
#include "consoles/serial/j1850_console.h"
#include "simulator/obd_simu.h"
#include "tests/simulator/sim_test_items.h"
#include "usb/emulated/can_engine.h"
#include "usb/emulated/default_peers.h"
#include "usb/emulated/j1850_engine.h"
#include "usb/emulated/j1850_obd_tester.h"
#include "usb/emulated/mode_peers.h"

namespace vq::test {
namespace {

std::shared_ptr<emu::BusPeer> ActivePeer() {
  auto modes = std::dynamic_pointer_cast<emu::ModePeers>(emu::Board().Peer());
  return modes ? modes->Active() : nullptr;
}

void StartConsole(ConsoleLogic& console) {
  ASSERT_TRUE(console.DownloadRegisters());
  const StartCommandBytes start = console.StartCommand();
  ASSERT_EQ(SendStartCommand(start.mode, start.family, start.extra), 1);
}

// Polls the board a few times: true when a node on the CAN bus sent a frame the host did not ask
// for (a tester does; the consoles' ECU only answers).
bool CanBusSpeaksByItself() {
  for (int poll = 0; poll < 16; ++poll) {
    if (SendPollCommand() != 1) return false;
    uint8_t reply[268] = {};
    if (ReadPacket(200, sizeof reply, reply) == 0) return false;
  }
  auto engine = std::dynamic_pointer_cast<emu::CanEngine>(ActivePeer());
  return engine == nullptr || !engine->BusFrames().empty();
}

// Requests the tester sent (received records) and answers the simulator sent, from the monitor.
struct Traffic {
  int received = 0;
  int sent = 0;
};
Traffic TraceTraffic() {
  Traffic traffic;
  const TraceRingState state = LoadTraceState();
  for (int32_t row = 0; row < state.count; ++row) {
    const MessageRecord& record = g_TraceRecords[TraceRowToIndex(row)];
    (record.direction == 1 ? traffic.received : traffic.sent) += 1;
  }
  return traffic;
}

class BoardTesterChoiceTest : public SimBoardTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    SimBoardTest::SetUp();
    emu::Board().SetPeer(emu::MakeDefaultPeer());
  }
};

TEST_P(BoardTesterChoiceTest, TheSimulatorMeetsATesterAndTheConsolesKeepTheirEcus) {
  const int bus = GetParam();
  const bool j1850 = bus == kBusJ1850Vpw || bus == kBusJ1850Pwm;
  ObdSimuLogic logic(timers_);
  logic.OnCbnSelchangeBus(bus);
  StartRun(logic);
  if (j1850) {
    EXPECT_NE(std::dynamic_pointer_cast<emu::J1850ObdTesterPeer>(ActivePeer()), nullptr);
  }
  // The tester's four requests come in and the simulator answers each of them.
  EXPECT_TRUE(WaitUntil([] {
    const Traffic traffic = TraceTraffic();
    return traffic.received >= 4 && traffic.sent >= 4;
  }));
  StopWorker();
  SendStopCommand();

  // A console started next on the same bus finds its ECU again, not the tester.
  if (j1850) {
    J1850Console console(timers_, bus == kBusJ1850Pwm);
    console.LoadDefaultSettings();
    StartConsole(console);
    EXPECT_NE(std::dynamic_pointer_cast<emu::J1850EcuPeer>(ActivePeer()), nullptr);
  } else {
    Iso15765Console console(timers_);
    console.LoadDefaultSettings();
    StartConsole(console);
    EXPECT_FALSE(CanBusSpeaksByItself());
  }
}

INSTANTIATE_TEST_SUITE_P(Buses, BoardTesterChoiceTest,
                         ::testing::Values(int(kBusJ1850Vpw), int(kBusJ1850Pwm), int(kBusCan11), int(kBusCan29)),
                         [](const auto& info) {
                           switch (info.param) {
                             case kBusJ1850Vpw: return "J1850Vpw";
                             case kBusJ1850Pwm: return "J1850Pwm";
                             case kBusCan11: return "Can11";
                             default: return "Can29";
                           }
                         });

// Before any simulator run, the consoles' start packets choose the consoles' peers.
TEST_F(SimBoardTest, ConsolesAloneKeepTheirPeers) {
  emu::Board().SetPeer(emu::MakeDefaultPeer());
  J1850Console j1850(timers_, false);
  j1850.LoadDefaultSettings();
  StartConsole(j1850);
  EXPECT_NE(std::dynamic_pointer_cast<emu::J1850EcuPeer>(ActivePeer()), nullptr);
  SendStopCommand();
  Iso15765Console can(timers_);
  can.LoadDefaultSettings();
  StartConsole(can);
  EXPECT_FALSE(CanBusSpeaksByItself());
}

}  // namespace
}  // namespace vq::test
