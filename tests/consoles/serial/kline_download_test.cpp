// The three register downloads of the K-line family, packet for packet, on the emulated board.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "consoles/serial/iso14230_profile.h"
#include "consoles/serial/j1708_profile.h"
#include "consoles/serial/kw1281_profile.h"
#include "consoles/serial/kline_download.h"
#include "consoles/serial/kline_registers.h"
#include "consoles/serial/kline_worker.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "usb/emulated/emulated_board.h"
#include "tests/consoles/serial/uart_consoles_fixture.h"
#include "tests/support/board_packets.h"

namespace vq {
namespace {

using Packet = std::vector<uint8_t>;

constexpr auto R = test::RegisterWritePacket;
constexpr auto T = test::BlockWritePacket;
using test::Concat;
using test::FixedPrefix;

class DownloadOnBoard : public test::BoardTest {};

TEST_F(DownloadOnBoard, Iso14230DefaultsInOrder) {
  ASSERT_EQ(RunDownload(Iso14230Profile().downloadPlan(Iso14230Profile().defaultImage(), 0x00)), 1);
  EXPECT_EQ(emu::Board().WrittenPackets(), test::Iso14230DefaultDownloadPackets());
  EXPECT_EQ(g_FastInitLowTime.load(), 25);
  EXPECT_EQ(g_FastInitHighTime.load(), 25);
  EXPECT_EQ(g_SlowInitAddress.load(), 0x33);
}

TEST_F(DownloadOnBoard, Kw1281PutsRegister3CBeforeTheFrameTimesAndHasNoIso14230Blocks) {
  KLineRegisterImage image = Kw1281Profile().defaultImage();
  image.brg = 0x1234;  // the divisor goes low byte first
  ASSERT_EQ(RunDownload(Kw1281Profile().downloadPlan(image, 0x00)), 1);
  EXPECT_EQ(emu::Board().WrittenPackets(), test::Kw1281DownloadPackets({0x34, 0x12}));
  EXPECT_EQ(g_SlowInitAddress.load(), 0x15);
}

TEST_F(DownloadOnBoard, J1708SendsOnlyItsPartAndTouchesNoInitialisationValue) {
  KLineRegisterImage image = J1708Profile().defaultImage();
  image.SetPinselLow(0xA);  // "SAE J1708(TX3 RX3)"
  image.reg37 = kReg37J1708Bus;
  image.frameFormat = 0x03;  // 8 bits even parity, two stop bits
  g_FastInitLowTime = 1;
  g_FastInitHighTime = 2;
  g_SlowInitAddress = 3;
  ASSERT_EQ(RunDownload(J1708Profile().downloadPlan(image, 0x87)), 1);
  const std::vector<Packet> expected = Concat({
      FixedPrefix(),
      {R(0x42, 0), R(0x44, 0), R(0x45, 0)},
      {R(0x3C, 0x87)},
      {R(0x2D, 0x0A), R(0x2E, 0x08), R(0x2F, 0x08)},
      {R(0x36, 0x00), R(0x37, 0x40), R(0x35, 0x03)},
      {T(0x2A, {0x03, 0x01})},
  });
  EXPECT_EQ(emu::Board().WrittenPackets(), expected);
  EXPECT_EQ(g_FastInitLowTime.load(), 1);
  EXPECT_EQ(g_FastInitHighTime.load(), 2);
  EXPECT_EQ(g_SlowInitAddress.load(), 3);
}

// A failed write ends the download there: nothing further goes out and the values the worker
// copies into sent records stay as the last complete download left them.
TEST_F(DownloadOnBoard, FailureAtTheSecondWriteStopsEverything) {
  const struct {
    const char* name;
    DownloadPlan plan;
  } cases[] = {
      {"ISO 14230", Iso14230Profile().downloadPlan(Iso14230Profile().defaultImage(), 0)},
      {"KW1281", Kw1281Profile().downloadPlan(Kw1281Profile().defaultImage(), 0)},
      {"J1708", J1708Profile().downloadPlan(J1708Profile().defaultImage(), 0x80)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    emu::Board().ClearLog();
    g_FastInitLowTime = 0xA1;
    g_FastInitHighTime = 0xA2;
    g_SlowInitAddress = 0xA3;
    emu::Board().FailWrite(2, emu::FaultKind::kFailAtOnce);  // R 0x3B
    EXPECT_EQ(RunDownload(c.plan), 0);
    EXPECT_EQ(emu::Board().WrittenPackets(), std::vector<Packet>{R(0x17, 0x00)});
    EXPECT_EQ(g_FastInitLowTime.load(), 0xA1);
    EXPECT_EQ(g_FastInitHighTime.load(), 0xA2);
    EXPECT_EQ(g_SlowInitAddress.load(), 0xA3);
  }
}

TEST_F(DownloadOnBoard, FailureAfterTheInitRegistersStillLeavesTheCopyUndone) {
  // Writes 1-17 are the prefix to R 0x33; the 18th is R 0x34, just before the copy step.
  g_SlowInitAddress = 0x00;
  emu::Board().FailWrite(18, emu::FaultKind::kFailAtOnce);
  EXPECT_EQ(RunDownload(Iso14230Profile().downloadPlan(Iso14230Profile().defaultImage(), 0)), 0);
  EXPECT_EQ(emu::Board().WrittenCount(), 17u);
  EXPECT_EQ(g_SlowInitAddress.load(), 0x00);
}

TEST(DownloadPlan, WithoutADeviceTheFirstWriteFails) {
  CloseUsbDevice();
  EXPECT_EQ(RunDownload(Iso14230Profile().downloadPlan(Iso14230Profile().defaultImage(), 0)), 0);
}

}  // namespace
}  // namespace vq
