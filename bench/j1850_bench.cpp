// The J1850 pieces a running console and the emulated bus use on every frame: the CRC of a full
// frame, the transmit packet built from the console's record, and the emulated engine's work for
// one sent frame (CRC, the ECU's answer, the header filter and the in-frame response).
#include <benchmark/benchmark.h>

#include <vector>

#include "consoles/serial/j1850_frame.h"
#include "usb/emulated/j1850_engine.h"
#include "usb/include/j1850_crc.h"

namespace {

// Eleven header and data bytes: the longest frame.
void BM_J1850CrcLongestFrame(benchmark::State& state) {
  const std::vector<uint8_t> frame = {0x48, 0x6B, 0x10, 0x41, 0x00, 0xBE, 0x1F, 0xB8, 0x10, 0x00, 0x00};
  for (auto _ : state) benchmark::DoNotOptimize(vq::J1850Crc(frame.data(), frame.size()));
}
BENCHMARK(BM_J1850CrcLongestFrame);

void BM_J1850TransmitPacket(benchmark::State& state) {
  const vq::J1850Record record = vq::J1850RecordOf(0, {0x68, 0x6A, 0xF1, 0x01, 0x00});
  for (auto _ : state) benchmark::DoNotOptimize(vq::J1850TransmitPacketFor(record, 0x3F));
}
BENCHMARK(BM_J1850TransmitPacket);

// The ECU's answer to the supported-PIDs request and the chip's report of it.
void BM_J1850EcuAnswerAndReport(benchmark::State& state) {
  vq::emu::ResetBoards();
  const vq::emu::J1850Engine engine(vq::emu::Board());
  std::vector<uint8_t> request = {0x68, 0x6A, 0xF1, 0x01, 0x00};
  request.push_back(vq::J1850Crc(request.data(), request.size()));
  for (auto _ : state) {
    const std::vector<uint8_t> answer = vq::emu::J1850EcuPeer::AnswerRequest(request);
    benchmark::DoNotOptimize(engine.ReceivedReport(answer));
  }
}
BENCHMARK(BM_J1850EcuAnswerAndReport);

}  // namespace
