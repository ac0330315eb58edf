// Raw replies through the real exchange loop on a fake link. The input chooses the worker's hooks,
// an optional packet waiting in the mailbox and a write that fails, then gives the replies one
// after another (a length byte, then the bytes); the link fails the read after the last one. Every
// run must end with exactly one stop packet as its last write and at most one message; every
// record holds no more than its reply brought, and nothing past it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/exchange_loop.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/message_box.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "exchange loop: %s\n", what);
    abort();
  }
}

// The fake board: replies given by the input, writes logged.
struct FakeLink {
  std::vector<Bytes> replies;
  size_t nextReply = 0;
  std::vector<Bytes> writes;
  size_t failingWrite = 0;  // 1-based number of the write that fails; 0 none
  size_t writeAttempts = 0;
};
FakeLink* g_link = nullptr;

void* const kWritePipe = reinterpret_cast<void*>(0x10);
void* const kReadPipe = reinterpret_cast<void*>(0x20);

uint32_t FakeVersion() { return 1; }
uint32_t FakeCount(const char*) { return 1; }
void* FakeOpen(uint32_t, const char*, const char*, uint32_t direction, uint32_t) {
  return direction == MPUSB_DIRECTION_WRITE ? kWritePipe : kReadPipe;
}
uint32_t FakeWrite(void* pipe, const void* data, uint32_t length, uint32_t* sent, uint32_t) {
  if (sent) *sent = 0;
  Check(pipe == kWritePipe, "write on the read pipe");
  Check(length <= vq::kPacketSize, "a write longer than a packet");
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Any write but the stop packet may fail (a failed stop leaves nothing to count).
  if (length > 0 && bytes[0] != vq::CMD_STOP && ++g_link->writeAttempts == g_link->failingWrite) {
    return 0;
  }
  g_link->writes.emplace_back(bytes, bytes + length);
  if (sent) *sent = length;
  return 1;
}
uint32_t FakeRead(void* pipe, void* data, uint32_t length, uint32_t* received, uint32_t) {
  if (received) *received = 0;
  Check(pipe == kReadPipe, "read on the write pipe");
  if (g_link->nextReply >= g_link->replies.size()) return 0;  // the board goes silent
  const Bytes& reply = g_link->replies[g_link->nextReply++];
  const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(reply.size()), length);
  if (count > 0) std::memcpy(data, reply.data(), count);
  if (received) *received = count;
  return 1;
}
uint32_t FakeClose(void*) { return 1; }

// Whether `record` (a received record) is what one of the replies really brought.
bool CameFromAReply(const vq::MessageRecord& record, const std::vector<Bytes>& replies) {
  const uint8_t* tailStart = nullptr;
  size_t tailBytes = 0;
  bool found = false;
  if (record.busType == vq::kBusUart && record.direction == 1) {
    const size_t n = record.info & 0x1FF;
    for (const Bytes& r : replies) {
      if (r.size() < 4 || !(r[1] & 0x10)) continue;
      const uint16_t word = static_cast<uint16_t>(r[2] | r[3] << 8);
      if ((word & ~0x1FFu) != (record.info & ~0x1FFu)) continue;
      if (n <= r.size() - 4 && n <= 260 && std::memcmp(r.data() + 4, record.data, n) == 0) found = true;
    }
    tailStart = record.data + n;
    tailBytes = sizeof(vq::MessageRecord) - offsetof(vq::MessageRecord, data) - std::min<size_t>(n, 260);
  } else {
    for (const Bytes& r : replies) {
      for (size_t at = 4; at + 16 <= r.size() && at < 4 + 16 * 16; at += 16) {
        if (std::memcmp(r.data() + at, record.data, 16) == 0) found = true;
      }
    }
    tailStart = record.data + 16;
    tailBytes = sizeof(vq::MessageRecord) - offsetof(vq::MessageRecord, data) - 16;
  }
  return found && std::all_of(tailStart, tailStart + tailBytes, [](uint8_t b) { return b == 0; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static vq::ScopedMessageBoxRecorder* boxes = new vq::ScopedMessageBoxRecorder;
  (*boxes)->Clear();
  if (size < 3) return 0;
  const uint8_t options = data[0];
  const uint8_t failingWrite = data[1];
  const uint8_t mailbox = data[2];
  size_t at = 3;

  FakeLink link;
  g_link = &link;
  link.failingWrite = failingWrite < 32 ? failingWrite : 0;
  while (at < size) {
    size_t length = data[at++];
    if (length == 0xFF) length = vq::kPacketSize;  // a whole buffer
    length = std::min(length, size - at);
    link.replies.emplace_back(data + at, data + at + length);
    at += length;
  }

  vq::BindUsbEntryPoints(vq::UsbEntryPoints{FakeVersion, FakeCount, FakeOpen, FakeWrite, FakeRead,
                                            FakeRead, FakeClose});
  Check(vq::OpenUsbDevice() == 1, "the fake link did not open");

  // The hooks of the loop's kinds of worker.
  vq::WorkerHooks hooks;
  bool hookMayEndSilently = false;
  switch (options & 3) {
    case 0:  // the plain loop (ISO 14230): no hook
      break;
    case 1:  // a hook that drops or ends on some records
      hookMayEndSilently = true;
      hooks.onByteFrame = [](vq::ExchangeLoop&, vq::MessageRecord& r, const vq::ReplyPacket&) {
        return r.data[0] == 0xEE ? vq::RecordAction::kEndRun
                                 : (r.data[0] & 1 ? vq::RecordAction::kDrop : vq::RecordAction::kAppend);
      };
      hooks.onEventRecord = [](vq::ExchangeLoop&, vq::MessageRecord& r, const uint8_t*) {
        return r.data[0] == 0xEE ? vq::RecordAction::kEndRun
                                 : (r.data[0] & 1 ? vq::RecordAction::kDrop : vq::RecordAction::kAppend);
      };
      break;
    case 2:  // CAN
      hooks.payloadRule = vq::ReplyPayloadRule::kEventsOnly;
      break;
    case 3:  // J1850
      hooks.payloadRule = vq::ReplyPayloadRule::kEventsIgnoringFrames;
      break;
  }
  hooks.txDoneReleases = (options & 4) == 0;

  vq::ResetTrace();
  const size_t mostRecords = link.replies.size() * 16 + 2;
  std::memset(vq::g_TraceRecords, 0xEE, std::min<size_t>(mostRecords, vq::kTraceCapacity) * sizeof(vq::MessageRecord));
  vq::g_SendFrameRequest.store(0);
  std::memset(vq::g_TxFramePacket, 0, vq::kPacketSize);
  if (mailbox & 1) {
    // A frame for the UART engine, or (bit 1) a CAN transmit packet; its bytes follow the mailbox byte's value.
    Bytes packet;
    if (mailbox & 2) {
      packet = {vq::CMD_POLL, 0x80, 0x10, 0x00};
      packet.resize(20, mailbox);
    } else {
      const uint8_t count = static_cast<uint8_t>(mailbox >> 2);
      packet = {vq::CMD_WRITE_DATA, vq::kDataTargetFrameFifo, static_cast<uint8_t>(count + 2), 0x00,
                count, static_cast<uint8_t>(options & 0x30)};
      packet.resize(6 + count, mailbox);
    }
    Check(vq::QueueTxPacket(packet.data(), packet.size()), "the mailbox refused a packet");
  }

  vq::g_ProtocolRunning.store(1);
  vq::RunExchangeLoop(hooks);
  vq::g_ProtocolRunning.store(0);
  vq::g_SendFrameRequest.store(0);
  vq::CloseUsbDevice();

  // One stop packet, the last write.
  const size_t stops = std::count_if(link.writes.begin(), link.writes.end(),
                                     [](const Bytes& w) { return !w.empty() && w[0] == vq::CMD_STOP; });
  Check(stops == 1 && link.writes.back()[0] == vq::CMD_STOP, "not exactly one stop packet, last");
  // One message for the fault that ended the run (none when a hook ended it on purpose).
  const size_t shown = (*boxes)->Calls().size();
  Check(shown <= 1, "more than one message");
  Check(shown == 1 || hookMayEndSilently, "a run ended without a message");

  // Every received record is what a reply brought, and holds nothing more.
  const int32_t count = vq::g_TraceCount.load();
  Check(static_cast<size_t>(count) <= mostRecords, "more records than the replies could bring");
  for (int32_t row = 0; row < count; ++row) {
    const vq::MessageRecord& record = vq::g_TraceRecords[vq::TraceRowToIndex(row)];
    Check(record.number == row + 1, "records numbered in order");
    if (record.direction != 0) Check(CameFromAReply(record, link.replies), "a record holds bytes no reply brought");
  }
  g_link = nullptr;
  return 0;
}
