// The console window fixture with the serial family's consoles, and the packets their downloads
// share.
#pragma once

#include <vector>

#include "consoles/serial/qt/serial_consoles.h"
#include "tests/support/board_packets.h"
#include "tests/support/console_window_fixture.h"

namespace vq::test {

using Bytes = std::vector<uint8_t>;

// The serial family's consoles on the main dialog.
template <typename Dialog>
class UartDialogTest : public ConsoleWindowTest<Dialog> {
 protected:
  void RegisterConsoles(CDialogMainA& main) override { RegisterSerialConsoles(main); }
};

constexpr auto R = RegisterWritePacket;
constexpr auto T = BlockWritePacket;

inline std::vector<Bytes> EngineReset() { return {R(0x0D, 0x00), R(0x0E, 0x20), R(0x0E, 0x00)}; }
inline std::vector<Bytes> FixedPrefix() { return {R(0x17, 0x00), R(0x3B, 0xFF), R(0x05, 0x00), R(0x01, 0x95)}; }

inline std::vector<Bytes> Concat(std::initializer_list<std::vector<Bytes>> parts) {
  std::vector<Bytes> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace vq::test
