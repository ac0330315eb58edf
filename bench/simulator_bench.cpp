// Host time of the simulated ECU from a received request to the write of its answer: the K-line
// responder's handling of the request record (recognition, item lookup in the default table,
// frame building) and its send step (the busy-register read and the 'W' frame packet written to
// the emulated board at zero latency).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "device/exchange_loop.h"
#include "device/usb_link.h"
#include "simulator/can_responder.h"
#include "simulator/ecu_setups.h"
#include "simulator/j1850_responder.h"
#include "simulator/kline_responders.h"
#include "simulator/sim_file.h"
#include "simulator/sim_responses.h"
#include "usb/emulated/emulated_board.h"

namespace {

// The default items, and a board to write to.
class SimulatorBench {
 public:
  SimulatorBench() {
    vq::emu::ResetBoards();
    vq::emu::SetLatencyMs(0);
    vq::emu::Board().SetPacketLogging(false);
    vq::emu::Board().SetPeer(nullptr);
    vq::BindUsbEntryPoints(vq::emu::EntryPoints());
    vq::g_DeviceNumber = 0;
    ok_ = vq::OpenUsbDevice() == 1;
    vq::SimFileContents contents;
    // build/bench/vq_bench: the default file lies in build/.
    ok_ = ok_ && (vq::ReadSimFile(vq::DefaultSimFilePath(), &contents) == vq::SimFileError::kNone ||
                  vq::ReadSimFile(vq::ProgramFolder() + "../" + vq::kDefaultSimFileName, &contents) ==
                      vq::SimFileError::kNone);
    if (ok_) vq::ApplySimFile(contents);
  }
  ~SimulatorBench() {
    vq::CloseUsbDevice();
    vq::emu::ResetBoards();
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

// A console that shows no status line.
class SilentConsole : public vq::EcuSimRunContext {
 public:
  void SetStatus(const std::string&) override {}
  uint8_t KLineModeByte() const override { return vq::kEcuModeIso9141; }
};

void RequestToAnswer(benchmark::State& state, int bus, const std::vector<uint8_t>& request) {
  SimulatorBench bench;
  if (!bench.ok()) {
    state.SkipWithError("no board, or no Obd2DeFault.DAT beside the benchmark or one folder up");
    return;
  }
  vq::g_EcuSimBusMask = 1u << bus;
  vq::g_EcuSimFastInit = 0;
  SilentConsole console;
  const vq::WorkerHooks hooks =
      bus == vq::kBusIso9141 ? vq::EcuSim9141Hooks(console) : vq::EcuSim14230Hooks(console);
  vq::ExchangeLoop loop(hooks);
  vq::MessageRecord record{};
  record.direction = 1;
  record.busType = vq::kBusUart;
  record.info = vq::KLineFrameHeader::Make(static_cast<uint16_t>(request.size()), 0).word;
  std::memcpy(record.data, request.data(), request.size());
  vq::ReplyPacket reply;
  reply.kind = vq::ReplyPacket::Kind::kByteFrame;
  reply.frameBytes = request.size();
  for (auto _ : state) {
    vq::g_EcuSimInitState = 1;
    vq::g_SendFrameRequest = 0;
    hooks.onByteFrame(loop, record, reply);
    hooks.sendQueued(loop);  // the first answer frame goes out
  }
  vq::g_SendFrameRequest = 0;
}

void BM_Iso9141VinRequestToFirstFrame(benchmark::State& state) {
  RequestToAnswer(state, vq::kBusIso9141, {0x68, 0x6A, 0xF1, 0x09, 0x02, 0xCE});
}
BENCHMARK(BM_Iso9141VinRequestToFirstFrame);

void BM_Iso14230RpmRequestToFrame(benchmark::State& state) {
  RequestToAnswer(state, vq::kBusIso14230Slow, {0xC2, 0x33, 0xF1, 0x01, 0x0C, 0xF3});
}
BENCHMARK(BM_Iso14230RpmRequestToFrame);

// The J1850 and CAN responders: from a received event record (the request) through their hooks
// to the first answer frame written into the chip's transmit buffer ('T' block), on the default
// items.
void EventRequestToAnswer(benchmark::State& state, int bus, std::vector<uint8_t> event) {
  SimulatorBench bench;
  if (!bench.ok()) {
    state.SkipWithError("no board, or no Obd2DeFault.DAT beside the benchmark or one folder up");
    return;
  }
  vq::g_EcuSimBusMask = 1u << bus;
  vq::g_EcuSimParams.canStandardIds = bus == vq::kBusCan11 ? 1 : 0;
  vq::g_EcuSimParams.j1850Pwm = bus == vq::kBusJ1850Pwm ? 1 : 0;
  event.resize(16);
  SilentConsole console;
  const bool can = bus == vq::kBusCan11 || bus == vq::kBusCan29;
  const vq::WorkerHooks hooks = can ? vq::EcuSimCanHooks(console) : vq::EcuSimJ1850Hooks(console);
  vq::ExchangeLoop loop(hooks);
  vq::MessageRecord record{};
  for (auto _ : state) {
    vq::g_SendFrameRequest = 0;
    hooks.onEventRecord(loop, record, event.data());
    hooks.sendQueued(loop);  // the first answer frame goes out
  }
  vq::g_SendFrameRequest = 0;
  vq::ResetTrace();
}

void BM_J1850VinRequestToFirstFrame(benchmark::State& state) {
  EventRequestToAnswer(state, vq::kBusJ1850Vpw, {0x80, 0x06, 0x00, 0x20, 0x68, 0x6A, 0xF1, 0x09, 0x02});
}
BENCHMARK(BM_J1850VinRequestToFirstFrame);

void BM_CanVinRequestToFirstFrame(benchmark::State& state) {
  // A Single Frame 02 09 02 to 0x7DF: word 0 = 0x7DF << 2, DLC 8; the answer is a First Frame
  // (long buffer, count register, CTXB5).
  EventRequestToAnswer(state, vq::kBusCan11,
                       {0x7C, 0x1F, 0x00, 0x00, 0x08, 0x00, 0x02, 0x09, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00});
}
BENCHMARK(BM_CanVinRequestToFirstFrame);

}  // namespace
