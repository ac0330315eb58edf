// The simulated ECU on CAN: the set-ups of both buses as exact packet lists, and whole runs against
// the emulated CAN tester (Single Frame answers, the VIN as a First Frame whose consecutive frames
// the chip sends after the tester's flow control, a negative response).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "device/usb_link.h"
#include "device/worker.h"
#include "simulator/ecu_setups.h"
#include "simulator/obd_simu.h"
#include "simulator/sim_file.h"
#include "tests/simulator/sim_test_items.h"
#include "tests/support/board_packets.h"
#include "usb/emulated/can_obd_tester.h"
#include "usb/emulated/emulated_board.h"

namespace vq::test {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr auto R = RegisterWritePacket;
constexpr auto T = BlockWritePacket;

using CanResponderTest = SimBoardTest;

TEST_F(CanResponderTest, SetupsWriteTheirRegistersInOrder) {
  ObdSimuLogic logic(timers_);
  logic.OnCbnSelchangeBus(kBusCan11);
  ASSERT_TRUE(logic.DownloadRegisters());
  const Bytes fc11 = {0xA0, 0x1F, 0x00, 0x00, 0x08, 0x00, 0x30, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // 0x7E8, DLC 8
  const std::vector<Bytes> expected11 = {
      R(0x17, 0xFC), R(0x3B, 0x00), R(0x05, 0x00), R(0x01, 0x95),
      R(0x10, 0x04), R(0x13, 0x00), R(0x27, 0x00), R(0x28, 0x3F), R(0x29, 0xE0),
      R(0x1A, 0xC1), R(0x1B, 0xFC), R(0x1C, 0x05),
      T(0x09, {0xE8, 0xFF, 0x00, 0x00}), T(0x0C, {0xE0, 0xFB, 0x00, 0x00}), T(0x0D, {0x00, 0xFC, 0x00, 0x00}),
      R(0x1F, 0x00), R(0x1D, 0x03), R(0x1E, 0x00),
      T(0x27, {0, 0, 0, 0}), T(0x28, {1, 0, 0, 0}), T(0x24, fc11), T(0x25, fc11),
      T(0x26, {0x81, 0x10, 0x00, 0x00}),
      R(0x60, 200), R(0x61, 0), R(0x62, 10)};
  EXPECT_EQ(emu::Board().WrittenPackets(), expected11);
  EXPECT_EQ(logic.StartCommand().family, 1);
  EXPECT_EQ(logic.StartCommand().mode, 0);

  // 29-bit at 250 kbit/s with variable frames: its masks, filters and flow-control identifier.
  emu::Board().ClearLog();
  logic.OnCbnSelchangeBus(kBusCan29);
  g_EcuSimParams.canKbps = 250;
  g_EcuSimParams.canFixedDlc = 0;
  ASSERT_TRUE(logic.DownloadRegisters());
  const auto packets = emu::Board().WrittenPackets();
  ASSERT_EQ(packets.size(), expected11.size());
  EXPECT_EQ(packets[9], R(0x1A, 0xC3));
  EXPECT_EQ(packets[12], T(0x09, {0xFF, 0xFF, 0xFF, 0xFF}));
  // 0x18DB33F1: SID 0x636 in bits 15-5, EXIDE, EID 17-16 = 3; EID 15-0 = 0x33F1.
  EXPECT_EQ(packets[13], T(0x0C, {0xCB, 0xC6, 0xF1, 0x33}));
  EXPECT_EQ(packets[22], T(0x26, {0x01, 0x10, 0x00, 0x00}));
  const CanFrameImage fc = CanFrameImage::Decode(packets[20].data() + 4);
  EXPECT_TRUE(fc.IsExtended());
  EXPECT_EQ(fc.Identifier(), 0x18DAF110u);

  // Only the first four writes must succeed.
  emu::Board().ClearLog();
  emu::Board().FailWrite(6, emu::FaultKind::kFailAtOnce);
  EXPECT_TRUE(logic.DownloadRegisters());
  EXPECT_EQ(emu::Board().WrittenPackets().size(), expected11.size() - 1);
  emu::Board().ClearLog();
  emu::Board().FailWrite(2, emu::FaultKind::kFailAtOnce);
  EXPECT_FALSE(logic.DownloadRegisters());
}


struct CanRunCase {
  int bus;
  bool extended;
};

class CanRunTest : public CanResponderTest, public ::testing::WithParamInterface<CanRunCase> {};

TEST_P(CanRunTest, TheTesterGetsSingleFramesAndTheVinInConsecutiveFrames) {
  auto bus = emu::MakeCanTesterBus(GetParam().extended, {{0x01, 0x0C}, {0x09, 0x02}, {0x22, 0xF1, 0x90}});
  emu::Board().SetPeer(bus.engine);
  ObdSimuLogic logic(timers_);
  logic.OnCbnSelchangeBus(GetParam().bus);
  StartRun(logic);
  ASSERT_TRUE(WaitUntil([&] { return bus.tester->Done(); }));
  StopWorker();

  const auto exchanges = bus.tester->Exchanges();
  ASSERT_EQ(exchanges.size(), 3u);
  EXPECT_EQ(exchanges[0].frames, std::vector<Bytes>{Bytes({0x04, 0x41, 0x0C, 0x1A, 0xF8, 0x00, 0x00, 0x00})});
  Bytes vin = {0x49, 0x02, 0x01};
  for (char c : std::string("1VX2640EMU0000001")) vin.push_back(static_cast<uint8_t>(c));
  EXPECT_EQ(exchanges[1].message, vin);
  ASSERT_EQ(exchanges[1].frames.size(), 3u);  // First Frame and two consecutive frames
  EXPECT_EQ(Bytes(exchanges[1].frames[0].begin(), exchanges[1].frames[0].begin() + 2), (Bytes{0x10, 0x14}));
  EXPECT_EQ(exchanges[2].message, (Bytes{0x7F, 0x22, 0x11}));
  for (const auto& exchange : exchanges) EXPECT_TRUE(exchange.framesGood);
  // The chip's long transfer: 14 bytes after the First Frame.
  EXPECT_TRUE(emu::Board().WaitForWrite([](const Bytes& p) { return p == R(0x2B, 14); }, 0));
}

INSTANTIATE_TEST_SUITE_P(Buses, CanRunTest,
                         ::testing::Values(CanRunCase{kBusCan11, false}, CanRunCase{kBusCan29, true}),
                         [](const auto& info) { return info.param.extended ? "Bits29" : "Bits11"; });

}  // namespace
}  // namespace vq::test
