// The bus both CAN benchmarks run against: the emulated board with its CAN engine and the given
// nodes, set up by the ISO 15765 console's own download with "Set for Receive All" (every frame
// passes F0) at 500 kbit/s, and started.
#pragma once

#include <initializer_list>
#include <memory>

#include "app/console_ui.h"
#include "consoles/can/iso15765_console.h"
#include "device/usb_link.h"
#include "usb/emulated/can_engine.h"
#include "usb/emulated/emulated_board.h"

namespace vq::bench {

inline bool OpenCanBus(int latencyMs, std::initializer_list<std::shared_ptr<emu::CanNode>> nodes) {
  emu::ResetBoards();
  emu::SetLatencyMs(latencyMs);
  emu::Board().SetPacketLogging(false);  // millions of polls would only fill the log
  auto engine = std::make_shared<emu::CanEngine>();
  for (const auto& node : nodes) engine->AddNode(node);
  emu::Board().SetPeer(engine);
  BindUsbEntryPoints(emu::EntryPoints());
  g_DeviceNumber = 0;
  if (OpenUsbDevice() != 1) return false;
  FakeConsoleTimers timers;
  Iso15765Console console(timers);
  console.LoadDefaultSettings(0);
  return console.WriteISO15765Registers() == 1 && SendStartCommand(console.StartMode(), kEngineCan) == 1;
}

inline void CloseCanBus() {
  CloseUsbDevice();
  emu::ResetBoards();
}

}  // namespace vq::bench
