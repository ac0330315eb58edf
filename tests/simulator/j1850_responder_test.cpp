// The simulated ECU on J1850: the set-up as an exact packet list, whole runs against the
// emulated J1850 tester on VPW and PWM (answers with the functional response header, the VIN in
// five frames, a negative response), and the tester's request in the monitor with the in-frame
// response the chip gives its header as the simulator set it up.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/hex_text.h"
#include "app/trace_text.h"
#include "simulator/ecu_setups.h"
#include "simulator/obd_simu.h"
#include "tests/simulator/sim_test_items.h"
#include "tests/support/board_packets.h"
#include "usb/emulated/j1850_obd_tester.h"
#include "usb/include/j1850_crc.h"

namespace vq::test {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr auto R = RegisterWritePacket;
constexpr auto T = BlockWritePacket;

using J1850ResponderTest = SimBoardTest;

TEST_F(J1850ResponderTest, SetupWritesTheModeTheNodeAndTheHeaderFilter) {
  ObdSimuLogic logic(timers_);
  logic.OnCbnSelchangeBus(kBusJ1850Pwm);
  ASSERT_TRUE(logic.DownloadRegisters());
  const std::vector<Bytes> expected = {
      R(0x17, 0x00), R(0x3B, 0x00), R(0x05, 0xFF), R(0x01, 0x95), R(0x09, 0xDE),
      R(0x08, 0), R(0x04, 0), R(0x06, 0), R(0x07, 0), R(0x0A, 0),
      T(0x00, {0x20, 0x10, 0x20, 0x00, 0x10, 0x00, 0x00, 0x00}), T(0x03, {0x10, 0, 0, 0, 0, 0, 0, 0}),
      {0x56, 0x02, 0x00, 0x00},                      // 'V' 2
      {0x55, 0x02, 0x6A, 0x04}, {0x55, 0x02, 0x10, 0x02},  // header filter: functional, physical
      {0x56, 0x01, 0x00, 0x02}};                    // 'V' 1 (byte 3 as the last table write left it)
  EXPECT_EQ(Written(), expected);
  // The start packet is this run's own: [0xB1, 0x00, 0x04, 0x00].
  EXPECT_EQ(logic.StartCommand().mode, 0x00);
  EXPECT_EQ(logic.StartCommand().family, 0x04);

  emu::Board().ClearLog();
  logic.OnCbnSelchangeBus(kBusJ1850Vpw);
  g_EcuSimParams.vpwPhysicalNode = 0x18;
  ASSERT_TRUE(logic.DownloadRegisters());
  // (A register write's byte 3 is what the packet buffer held: here the last table write's.)
  const std::vector<Bytes> vpw = Written();
  EXPECT_EQ(Bytes(vpw[4].begin(), vpw[4].begin() + 3), (Bytes{0x52, 0x09, 0x5E}));
  EXPECT_EQ(vpw[11], T(0x03, {0x18, 0, 0, 0, 0, 0, 0, 0}));
  emu::Board().ClearLog();
  emu::Board().FailWrite(5, emu::FaultKind::kFailAtOnce);  // the mode register must go through
  EXPECT_FALSE(logic.DownloadRegisters());
}

Bytes WithCrc(Bytes frame) {
  frame.push_back(J1850Crc(frame.data(), frame.size()));
  return frame;
}

class J1850RunTest : public SimBoardTest, public ::testing::WithParamInterface<int> {};

TEST_P(J1850RunTest, TheTesterGetsItsAnswers) {
  const bool pwm = GetParam() == kBusJ1850Pwm;
  auto tester = std::make_shared<emu::J1850ObdTesterPeer>(
      std::vector<Bytes>{{0x01, 0x0C}, {0x09, 0x02}, {0x22, 0xF1, 0x90}});
  emu::Board().SetPeer(tester);
  ObdSimuLogic logic(timers_);
  logic.OnCbnSelchangeBus(GetParam());
  StartRun(logic);
  ASSERT_TRUE(WaitUntil([&] { return tester->Done(); }));
  StopWorker();

  const Bytes head = pwm ? Bytes{0x41, 0x6B, 0x10} : Bytes{0x48, 0x6B, 0x10};
  auto answer = [&](const Bytes& data) {
    Bytes frame = head;
    frame.insert(frame.end(), data.begin(), data.end());
    return WithCrc(frame);
  };
  const auto exchanges = tester->Exchanges();
  ASSERT_EQ(exchanges.size(), 3u);
  EXPECT_EQ(exchanges[0].frames, std::vector<Bytes>{answer({0x41, 0x0C, 0x1A, 0xF8})});
  EXPECT_EQ(exchanges[1].frames, (std::vector<Bytes>{answer({0x49, 0x02, 0x01, 0x00, 0x00, 0x00, '1'}),
                                                     answer({0x49, 0x02, 0x02, 'V', 'X', '2', '6'}),
                                                     answer({0x49, 0x02, 0x03, '4', '0', 'E', 'M'}),
                                                     answer({0x49, 0x02, 0x04, 'U', '0', '0', '0'}),
                                                     answer({0x49, 0x02, 0x05, '0', '0', '0', '1'})}));
  EXPECT_EQ(exchanges[2].frames, std::vector<Bytes>{answer({0x7F, 0x22, 0x11})});
  for (const auto& exchange : exchanges) EXPECT_TRUE(exchange.framesGood);

  // The answers are in the monitor as the board reported them (kind 2, sent), not logged twice.
  int sent = 0;
  const TraceRingState state = LoadTraceState();
  for (int32_t row = 0; row < state.count; ++row) {
    const MessageRecord& record = g_TraceRecords[TraceRowToIndex(row)];
    sent += record.busType == kBusJ1850 && record.direction == 0;
  }
  EXPECT_EQ(sent, 7);
}

INSTANTIATE_TEST_SUITE_P(Modes, J1850RunTest, ::testing::Values(int(kBusJ1850Vpw), int(kBusJ1850Pwm)),
                         [](const auto& info) { return info.param == kBusJ1850Pwm ? "Pwm" : "Vpw"; });

// What the monitor shows of the first request the board's tester sends once the simulator's Start
// has set the chip up: YZZCON 20 10 20 00 10 00 00 00 and the node address 0x10 in IDBUFF[0]. The
// PWM header 61 (K clear, Y ZZ = 001) takes entry 1, IFR type 1 from IDBUFF[0]: the chip answers
// in frame with 10, shown after the CRC and counted in the length. The VPW header 68 has K set:
// no in-frame response. Either way the simulator answers the request itself, not the IFR byte.
struct InFrameCase {
  const char* name;
  int bus;
  const char* mode;    // the data text's start
  Bytes header;        // the tester's request header
  const char* length;  // the length column
  const char* ifr;     // what follows the CRC in the data column
  Bytes answerHeader;
};

const InFrameCase kInFrameCases[] = {
    {"Pwm", kBusJ1850Pwm, "PWM: ", {0x61, 0x6A, 0xF1}, "7(2)", "--IFR: 10 ", {0x41, 0x6B, 0x10}},
    {"Vpw", kBusJ1850Vpw, "VPW: ", {0x68, 0x6A, 0xF1}, "6(2)", "", {0x48, 0x6B, 0x10}},
};

void PrintTo(const InFrameCase& c, std::ostream* out) { *out << c.name; }

class J1850InFrameResponseTest : public SimBoardTest, public ::testing::WithParamInterface<InFrameCase> {};

TEST_P(J1850InFrameResponseTest, TheMonitorShowsTheChipsResponseToTheRequest) {
  const InFrameCase& c = GetParam();
  ObdSimuLogic logic(timers_);
  logic.OnCbnSelchangeBus(c.bus);
  ASSERT_TRUE(logic.Start().started);

  // The first request the tester sent, and the first answer the simulator sent.
  const MessageRecord* request = nullptr;
  const MessageRecord* answer = nullptr;
  auto found = [&] {
    request = answer = nullptr;
    const TraceRingState state = LoadTraceState();
    for (int32_t row = 0; row < state.count; ++row) {
      const MessageRecord& record = g_TraceRecords[TraceRowToIndex(row)];
      if (record.busType != kBusJ1850) continue;
      const MessageRecord*& first = record.direction != 0 ? request : answer;
      if (first == nullptr) first = &record;
    }
    return request != nullptr && answer != nullptr;
  };
  ASSERT_TRUE(WaitUntil(found));
  StopWorker();

  Bytes frame = c.header;
  frame.insert(frame.end(), {0x01, 0x0C});
  const uint8_t crc = J1850Crc(frame.data(), frame.size());
  std::string data = c.mode + HexBytesText(frame);
  data.resize(39, ' ');
  data += "CRC:" + HexByteText(crc) + c.ifr;
  EXPECT_EQ(FormatLengthText(*request), c.length);
  EXPECT_EQ(FormatDataText(*request), data);

  // The answer to 01 0C (engine speed), not to a request with the IFR byte taken for data.
  Bytes expected = c.answerHeader;
  expected.insert(expected.end(), {0x41, 0x0C, 0x1A, 0xF8});
  expected = WithCrc(expected);
  const size_t length = answer->data[1] & 0x0F;
  EXPECT_EQ(Bytes(answer->data + 4, answer->data + 4 + length), expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, J1850InFrameResponseTest, ::testing::ValuesIn(kInFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vq::test
