// Makes the fuzz targets' seed corpora from a real run on the emulated board: the exchange loop
// talks to the board's K-line ECU (5-baud and fast initialisation, requests) while the bus side
// also reports CAN frames, J1850 frames and an error report. Every reply the worker read becomes
// an exchange-loop seed, the ring is saved as a .rec seed, each record is a text seed and each
// frame's bytes as a hex edit shows them are hex seeds.
//
//   cmake --build build-san-address --target vq_fuzz_seeds && build-san-address/fuzz/vq_fuzz_seeds tests/fuzz/corpus
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/hex_text.h"
#include "app/record_file.h"
#include "device/exchange_loop.h"
#include "device/frame_layouts.h"
#include "device/trace_ring.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/message_box.h"
#include "usb/emulated/default_peers.h"
#include "usb/emulated/emulated_board.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

std::vector<Bytes> g_replies;
MpusbEntryPoints g_board;

// The board's read, keeping a copy of every reply.
uint32_t RecordingRead(void* pipe, void* data, uint32_t length, uint32_t* received, uint32_t timeoutMs) {
  uint32_t got = 0;
  const uint32_t ok = g_board.read(pipe, data, length, &got, timeoutMs);
  if (ok && got > 0) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    g_replies.emplace_back(bytes, bytes + got);
  }
  if (received) *received = got;
  return ok;
}

void Save(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes FramePacket(uint8_t initKind, const Bytes& frame) {
  const uint16_t header = vq::KLineFrameHeader::Make(static_cast<uint16_t>(frame.size()), initKind).word;
  Bytes p{vq::CMD_WRITE_DATA, vq::kDataTargetFrameFifo, static_cast<uint8_t>(frame.size() + 2), 0x00,
          static_cast<uint8_t>(header), static_cast<uint8_t>(header >> 8)};
  p.insert(p.end(), frame.begin(), frame.end());
  return p;
}

void Send(const Bytes& packet) {
  while (!vq::QueueTxPacket(packet.data(), packet.size())) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  vq::ScopedMessageBoxRecorder boxes;
  vq::emu::ResetBoards(vq::emu::MakeDefaultPeer);
  g_board = vq::emu::EntryPoints();
  MpusbEntryPoints recording = g_board;
  recording.read = RecordingRead;
  recording.readInt = RecordingRead;
  vq::BindUsbEntryPoints(recording);
  vq::g_DeviceNumber.store(0);
  if (vq::OpenUsbDevice() != 1) return 1;
  vq::ResetTrace();
  vq::emu::EmulatedBoard& board = vq::emu::Board();

  // The plain exchange loop, as the ISO 14230 worker runs it.
  if (!vq::StartWorker([] { return vq::RunExchangeLoop(vq::WorkerHooks{}); })) return 1;
  // 5-baud initialisation with a request, fast initialisation, two requests, a 40-byte request.
  Send(FramePacket(vq::kInitSlow, {0x81, 0x33, 0xF1, 0x81, 0x26}));
  Send(FramePacket(vq::kInitFast, {0xC1, 0x33, 0xF1, 0x81, 0x66}));
  Send(FramePacket(vq::kInitNone, {0xC2, 0x33, 0xF1, 0x01, 0x00, 0xE7}));
  Bytes longRequest{0x80, 0x33, 0xF1, 0x24, 0x3B};
  for (uint8_t i = 0; i < 35; ++i) longRequest.push_back(i);
  uint8_t sum = 0;
  for (uint8_t b : longRequest) sum = static_cast<uint8_t>(sum + b);
  longRequest.push_back(sum);
  Send(FramePacket(vq::kInitNone, longRequest));
  // The bus side reports a CAN frame of each kind, J1850 frames and an error report.
  const uint8_t data8[] = {0x02, 0x01, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00};
  std::vector<vq::emu::EventRecord> events;
  for (const vq::CanFrameImage& can : {vq::CanFrameImage::Standard(0x7E8, 3, data8),
                                       vq::CanFrameImage::Extended(0x18DB33F1, 8, data8),
                                       vq::CanFrameImage::Standard(0x123, 0, data8, true)}) {
    events.push_back(can.Bytes());
  }
  events.push_back({0x84, 0x16, 0x00, 0x20, 0x68, 0x6A, 0xF1, 0x01, 0x00, 0x17, 0x41});  // VPW + IFR
  events.push_back({0x81, 0x05, 0x00, 0x20, 0x61, 0x6A, 0xF1, 0x01, 0x3C});             // PWM
  events.push_back({0x00, 0x00, 0x00, 0x30, 0x21, 0x00, 0x04, 0x00, 0x80});             // error report
  board.QueueEventRecords(events);
  board.QueueByteFrame(0x7000, {});  // an ECU initialisation seen on the bus
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  vq::StopWorker();
  vq::CloseUsbDevice();

  // Exchange loop: each worker kind on the whole run, and each reply that carried something alone.
  const auto chunk = [](const Bytes& reply) {
    Bytes c{static_cast<uint8_t>(reply.size() >= vq::kPacketSize ? 0xFF : reply.size())};
    c.insert(c.end(), reply.begin(), reply.end());
    return c;
  };
  int n = 0;
  for (uint8_t options = 0; options < 4; ++options) {
    Bytes seed{options, 0x00, 0x00};
    for (const Bytes& r : g_replies) {
      if (r.size() > 4 || r[1] != 0) {
        const Bytes c = chunk(r);
        seed.insert(seed.end(), c.begin(), c.end());
      }
    }
    Save(out / "exchange_loop" / ("run-" + std::to_string(options)), seed);
  }
  for (const Bytes& r : g_replies) {
    if (r.size() <= 4 && r[1] == 0) continue;
    Bytes seed{0x00, 0x00, 0x00};
    const Bytes c = chunk(r);
    seed.insert(seed.end(), c.begin(), c.end());
    Save(out / "exchange_loop" / ("reply-" + std::to_string(n++)), seed);
  }

  // Records: the ring as a .rec file, and each record alone.
  const fs::path rec = out / "record_file" / "run.rec";
  fs::create_directories(rec.parent_path());
  if (vq::SaveRecordFile(rec.string()) != vq::RecordFileResult::kOk) return 1;
  const int32_t count = vq::g_TraceCount.load();
  for (int32_t row = 0; row < count; ++row) {
    const vq::MessageRecord& r = vq::g_TraceRecords[vq::TraceRowToIndex(row)];
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    Save(out / "trace_text" / ("record-" + std::to_string(row)), Bytes(bytes, bytes + sizeof r));
    const size_t shown = r.busType == vq::kBusUart ? (r.info & 0x1FF) : 16;
    const std::string hex = vq::BytesToHexText(r.data, shown > 260 ? 260 : shown);
    Save(out / "hex_text" / ("record-" + std::to_string(row)), Bytes(hex.begin(), hex.end()));
  }
  vq::ResetTrace();
  if (vq::SaveRecordFile((out / "record_file" / "empty.rec").string()) != vq::RecordFileResult::kOk) return 1;
  std::printf("%zu replies, %d records\n", g_replies.size(), count);
  return 0;
}
