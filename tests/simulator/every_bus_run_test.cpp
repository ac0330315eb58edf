// Whole simulator runs on each of the seven buses against the emulated board's testers: a fast
// tester, which sends its next request in the very poll after an answer's last frame, gets every
// answer in order and none twice, also after an item that builds no frame, and no frame goes out
// while the transmitter reports itself busy; and a busy-register read that fails ends the run with
// one message and one stop packet.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/message_box.h"
#include "simulator/kline_responders.h"
#include "simulator/obd_simu.h"
#include "tests/simulator/sim_test_items.h"
#include "usb/emulated/can_obd_tester.h"
#include "usb/emulated/emulated_board.h"
#include "usb/emulated/j1850_obd_tester.h"
#include "usb/emulated/obd_tester_peer.h"
#include "usb/include/j1850_crc.h"

namespace vq::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Frames = std::vector<Bytes>;

const char* BusName(int bus) {
  static const char* const kNames[] = {"Iso9141",  "Iso14230FiveBaud", "Iso14230FastInit", "J1850Vpw",
                                       "J1850Pwm", "Iso15765Bits11",   "Iso15765Bits29"};
  return kNames[bus];
}

const int kBuses[] = {kBusIso9141, kBusIso14230Slow, kBusIso14230Fast, kBusJ1850Vpw,
                      kBusJ1850Pwm, kBusCan11,       kBusCan29};

bool IsCan(int bus) { return bus == kBusCan11 || bus == kBusCan29; }
bool IsJ1850(int bus) { return bus == kBusJ1850Vpw || bus == kBusJ1850Pwm; }

// The register and bit that tell the bus's transmitter is busy.
uint8_t BusyRegister(int bus) {
  if (IsCan(bus)) return 0x2A;
  if (IsJ1850(bus)) return 0x0A;
  return 0x31;
}

uint8_t BusyMask(int bus) {
  if (IsCan(bus)) return 0x01;
  if (IsJ1850(bus)) return 0x10;
  return 0x80;
}

// ---- A fast tester ------------------------------------------------------------------------------

// Six requests asked back to back, with what the default items answer: the data of each K-line
// or J1850 frame (ACK bytes and message bytes), and the ISO 15765 message.
struct Asked {
  Bytes request;
  Frames frames;
  Bytes message;
};
std::vector<Asked> SixRequests() {
  const Asked rpm = {{0x01, 0x0C}, {{0x41, 0x0C, 0x1A, 0xF8}}, {0x41, 0x0C, 0x1A, 0xF8}};
  const Asked speed = {{0x01, 0x0D}, {{0x41, 0x0D, 0x32}}, {0x41, 0x0D, 0x32}};
  Asked vin = {{0x09, 0x02},
               {{0x49, 0x02, 0x01, 0x00, 0x00, 0x00, '1'},
                {0x49, 0x02, 0x02, 'V', 'X', '2', '6'},
                {0x49, 0x02, 0x03, '4', '0', 'E', 'M'},
                {0x49, 0x02, 0x04, 'U', '0', '0', '0'},
                {0x49, 0x02, 0x05, '0', '0', '0', '1'}},
               {0x49, 0x02, 0x01}};
  for (char c : std::string("1VX2640EMU0000001")) vin.message.push_back(static_cast<uint8_t>(c));
  const Asked unknown = {{0x22, 0xF1, 0x90}, {{0x7F, 0x22, 0x11}}, {0x7F, 0x22, 0x11}};  // no item
  return {rpm, speed, vin, speed, unknown, rpm};
}

uint8_t Sum(const Bytes& bytes) {
  uint8_t sum = 0;
  for (uint8_t b : bytes) sum = static_cast<uint8_t>(sum + b);
  return sum;
}

// An answer frame on the wire: the bus's response header, the data, the checksum or CRC.
Bytes OnTheWire(int bus, const Bytes& data) {
  Bytes frame;
  switch (bus) {
    case kBusIso14230Slow:
    case kBusIso14230Fast:
      frame = {static_cast<uint8_t>(0x80 | data.size()), 0xF1, 0x10};
      break;
    case kBusJ1850Pwm:
      frame = {0x41, 0x6B, 0x10};
      break;
    default:  // ISO 9141-2 and J1850 VPW
      frame = {0x48, 0x6B, 0x10};
      break;
  }
  frame.insert(frame.end(), data.begin(), data.end());
  frame.push_back(IsJ1850(bus) ? J1850Crc(frame.data(), frame.size()) : Sum(frame));
  return frame;
}

class FastTesterTest : public SimBoardTest, public ::testing::WithParamInterface<int> {
 protected:
  // Starts the simulator on the bus with a fast tester asking `asked`; true once it is done.
  bool RunTester(const std::vector<Asked>& asked) {
    std::vector<Bytes> requests;
    for (const Asked& a : asked) requests.push_back(a.request);
    const int bus = GetParam();
    std::function<bool()> done;
    if (IsCan(bus)) {
      canBus_ = emu::MakeCanTesterBus(bus == kBusCan29, requests);
      canBus_.tester->SetFast(true);
      emu::Board().SetPeer(canBus_.engine);
      done = [this] { return canBus_.tester->Done(); };
    } else if (IsJ1850(bus)) {
      std::vector<size_t> frames;
      for (const Asked& a : asked) frames.push_back(a.frames.size());
      j1850_ = std::make_shared<emu::J1850ObdTesterPeer>(requests);
      j1850_->SetFast(frames);
      emu::Board().SetPeer(j1850_);
      done = [this] { return j1850_->Done(); };
    } else {
      std::vector<size_t> frames;
      if (bus == kBusIso14230Fast) frames.push_back(1);  // StartCommunication, answered by its item
      for (const Asked& a : asked) frames.push_back(a.frames.size());
      kline_ = std::make_shared<emu::ObdTesterPeer>(requests);
      kline_->SetFast(frames);
      emu::Board().SetPeer(kline_);
      done = [this] { return kline_->Done(); };
    }
    ObdSimuLogic logic(timers_);
    logic.OnCbnSelchangeBus(bus);
    StartRun(logic);
    const bool finished = WaitUntil(done);
    StopWorker();
    return finished;
  }

  // Each request was answered in order, with the right bytes, and only once: a second answer, or
  // an answer to the wrong request, would show among the frames of the exchange after it.
  void ExpectEveryAnswer(const std::vector<Asked>& asked) {
    const int bus = GetParam();
    if (IsCan(bus)) {
      const auto exchanges = canBus_.tester->Exchanges();
      ASSERT_EQ(exchanges.size(), asked.size());
      for (size_t i = 0; i < asked.size(); ++i) {
        SCOPED_TRACE("request " + std::to_string(i + 1));
        EXPECT_EQ(exchanges[i].request, asked[i].request);
        EXPECT_EQ(exchanges[i].message, asked[i].message);
        // None, a Single Frame, or a First Frame and two consecutive frames.
        const size_t frames = asked[i].message.empty() ? 0u : asked[i].message.size() <= 7 ? 1u : 3u;
        EXPECT_EQ(exchanges[i].frames.size(), frames);
        EXPECT_TRUE(exchanges[i].framesGood);
      }
      return;
    }

    std::vector<Frames> got;
    std::vector<Bytes> requests;
    if (IsJ1850(bus)) {
      for (const auto& exchange : j1850_->Exchanges()) {
        got.push_back(exchange.frames);
        requests.push_back(exchange.request);
        EXPECT_TRUE(exchange.framesGood);
      }
    } else {
      auto exchanges = kline_->Exchanges();
      if (bus == kBusIso14230Fast) {
        ASSERT_FALSE(exchanges.empty());
        EXPECT_EQ(exchanges[0].frames, Frames{OnTheWire(bus, {0xC1, 0xEF, 0x8F})});
        exchanges.erase(exchanges.begin());
      }
      for (const auto& exchange : exchanges) {
        got.push_back(exchange.frames);
        requests.push_back(exchange.request);
        EXPECT_TRUE(exchange.framesGood);
      }
    }
    ASSERT_EQ(got.size(), asked.size());
    for (size_t i = 0; i < asked.size(); ++i) {
      SCOPED_TRACE("request " + std::to_string(i + 1));
      EXPECT_EQ(requests[i], asked[i].request);
      Frames expected;
      for (const Bytes& data : asked[i].frames) expected.push_back(OnTheWire(bus, data));
      EXPECT_EQ(got[i], expected);
    }
  }

  emu::CanTesterBus canBus_;
  std::shared_ptr<emu::J1850ObdTesterPeer> j1850_;
  std::shared_ptr<emu::ObdTesterPeer> kline_;
};

TEST_P(FastTesterTest, EveryRequestIsAnsweredInOrderAndOnlyOnce) {
  const std::vector<Asked> asked = SixRequests();
  ASSERT_TRUE(RunTester(asked));
  ExpectEveryAnswer(asked);
}

// An item with a message and four ACK bytes builds no frame, yet its answer counts as pending until
// the next pass finds nothing to send: the simulator then takes requests again. The tester hears
// nothing for that request and asks its next one after its quiet polls.
TEST_P(FastTesterTest, AnAnswerThatBuildsNoFrameLeavesTheNextRequestAnswered) {
  EcuSimItem silent = MakeItem({0x01, 0x1F}, {0x41, 0x1F, 0x00, 0x00}, {0x12});
  silent.protocolBits = kEcuSimAllBuses;
  g_EcuSimItems[g_EcuSimItemCount] = silent;
  g_EcuSimItemCount = g_EcuSimItemCount + 1;
  const std::vector<Asked> asked = {{{0x01, 0x1F}, {}, {}}, SixRequests()[1]};
  ASSERT_TRUE(RunTester(asked));
  ExpectEveryAnswer(asked);
}

// The emulated library with the bus's transmitter busy for the next few reads of its busy
// register after every answer frame the host writes: a frame the chip has not sent yet.
std::atomic<int> g_BusyRegister{-1};  // -1: off
std::atomic<int> g_BusyMask{0};
constexpr int kBusyReads = 3;

bool IsAnswerFrame(const uint8_t* packet, uint32_t length) {
  if (length < 2) return false;
  if (packet[0] == CMD_WRITE_DATA) return packet[1] == 0x3F;  // the UART engine's frame FIFO
  // The J1850 transmit buffer, CTXB0 (a Single Frame), CTXB5 (a First Frame).
  return packet[0] == CMD_WRITE_BLOCK && (packet[1] == 0x06 || packet[1] == 0x1E || packet[1] == 0x23);
}

uint32_t WriteWithBusyTransmitter(void* handle, const void* data, uint32_t length, uint32_t* sent,
                                  uint32_t timeoutMs) {
  const uint32_t result = emu::EntryPoints().write(handle, data, length, sent, timeoutMs);
  const int reg = g_BusyRegister.load();
  if (reg >= 0 && IsAnswerFrame(static_cast<const uint8_t*>(data), length)) {
    emu::Board().MakeRegisterBusy(static_cast<uint8_t>(reg), static_cast<uint8_t>(g_BusyMask.load()), kBusyReads);
  }
  return result;
}

// The answer of a request taken right after an answer's last frame waits, like every frame, until
// the transmitter has reported itself free again: no frame is written while the busy bit is set.
TEST_P(FastTesterTest, EveryFrameWaitsForTheTransmitterToBeFree) {
  const int bus = GetParam();
  UsbEntryPoints entry = emu::EntryPoints();
  entry.write = WriteWithBusyTransmitter;
  BindUsbEntryPoints(entry);
  g_BusyMask = BusyMask(bus);
  g_BusyRegister = BusyRegister(bus);
  const std::vector<Asked> asked = SixRequests();
  const bool finished = RunTester(asked);
  g_BusyRegister = -1;
  BindUsbEntryPoints(emu::EntryPoints());
  ASSERT_TRUE(finished);
  ExpectEveryAnswer(asked);

  // Between two answer frames: the busy reads that found the transmitter busy, then the free one.
  int frames = 0;
  int reads = 0;
  for (const Bytes& packet : Written()) {
    if (packet.size() >= 2 && packet[0] == CMD_READ_REGISTER && packet[1] == BusyRegister(bus)) ++reads;
    if (!IsAnswerFrame(packet.data(), static_cast<uint32_t>(packet.size()))) continue;
    if (frames++ > 0) {
      EXPECT_GE(reads, kBusyReads + 1) << "answer frame " << frames;
    }
    reads = 0;
  }
  EXPECT_GE(frames, static_cast<int>(asked.size()));
}

INSTANTIATE_TEST_SUITE_P(Buses, FastTesterTest, ::testing::ValuesIn(kBuses),
                         [](const auto& info) { return std::string(BusName(info.param)); });

// ---- A failed busy-register read --------------------------------------------------------------

// The emulated library with a fault at the first read of one register: the board is unplugged
// as the read is written, or the read's reply is lost. It also counts the stop packets the host
// wrote, those a gone board never took included.
std::atomic<int> g_FaultRegister{-1};
std::atomic<bool> g_FaultUnplugs{false};
std::atomic<int> g_StopPackets{0};

uint32_t WriteWithBusyReadFault(void* handle, const void* data, uint32_t length, uint32_t* sent, uint32_t timeoutMs) {
  const auto* packet = static_cast<const uint8_t*>(data);
  if (length >= 2 && packet[0] == CMD_READ_REGISTER) {
    int reg = packet[1];
    if (g_FaultRegister.compare_exchange_strong(reg, -1)) {
      if (g_FaultUnplugs.load()) {
        emu::Board().Unplug();
      } else {
        emu::Board().FailRead(1, emu::FaultKind::kFailAtOnce);
      }
    }
  }
  if (length >= 1 && packet[0] == CMD_STOP) g_StopPackets.fetch_add(1);
  return emu::EntryPoints().write(handle, data, length, sent, timeoutMs);
}

struct BusyFault {
  const char* name;
  bool unplug;
  const char* text;  // the register read's own message
};

void PrintTo(const BusyFault& fault, std::ostream* out) { *out << fault.name; }

class BusyReadFaultTest : public SimBoardTest,
                          public ::testing::WithParamInterface<std::tuple<int, BusyFault>> {
 protected:
  void TearDown() override {
    SimBoardTest::TearDown();
    g_FaultRegister = -1;
    BindUsbEntryPoints(emu::EntryPoints());
  }
};

TEST_P(BusyReadFaultTest, EndsTheRunWithOneMessageAndOneStopPacket) {
  const int bus = std::get<0>(GetParam());
  const BusyFault& fault = std::get<1>(GetParam());
  // The tester of the board's own bus for each set-up asks as soon as the simulator runs.
  UsbEntryPoints entry = emu::EntryPoints();
  entry.write = WriteWithBusyReadFault;
  BindUsbEntryPoints(entry);
  g_FaultUnplugs = fault.unplug;
  g_StopPackets = 0;
  g_FaultRegister = BusyRegister(bus);
  ScopedMessageBoxRecorder boxes;
  StatusRecorder status;
  ObdSimuLogic logic(timers_);
  logic.SetUiPoster(&status);
  logic.OnCbnSelchangeBus(bus);
  StartRun(logic);

  // The run ends by itself.
  ASSERT_TRUE(status.WaitFor(ecu_sim_status::kStop, 3000));
  StopWorker();
  logic.SetUiPoster(nullptr);
  EXPECT_EQ(g_FaultRegister.load(), -1) << "the busy register was read";
  EXPECT_EQ(g_ProtocolRunning.load(), 0);
  EXPECT_EQ(boxes->Texts(), std::vector<std::string>{fault.text});
  EXPECT_EQ(g_StopPackets.load(), 1);
  EXPECT_EQ(status.Texts().back(), ecu_sim_status::kStop);
  if (!fault.unplug) {
    const auto packets = Written();
    ASSERT_FALSE(packets.empty());
    EXPECT_EQ(packets.back()[0], CMD_STOP);
  }
}

const BusyFault kBusyFaults[] = {{"Unplugged", true, "Device Write Error!"},
                                 {"ReadLost", false, "Device Read Error!"}};

INSTANTIATE_TEST_SUITE_P(Buses, BusyReadFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kBuses), ::testing::ValuesIn(kBusyFaults)),
                         [](const auto& info) {
                           return std::string(BusName(std::get<0>(info.param))) + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace vq::test
