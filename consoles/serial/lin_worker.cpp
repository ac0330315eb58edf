#include "consoles/serial/lin_worker.h"

#include <algorithm>
#include <cstring>

#include "device/board_ops.h"
#include "device/frame_layouts.h"
#include "device/usb_link.h"
#include "device/worker.h"

namespace vq {

const ExitTexts kLinExitTexts{
    "Device Error! write 2",  // poll
    "Device Error! write 2",  // poll instead of a frame the busy engine holds back
    "Device Error! write 1",  // master frame
    "Device Error! Read 1",
    "VQ2640 K Protection!",
};

namespace {
constexpr const char* kRegisterWriteFailed = "Device Error! write 1";
}

LinSlaveRows::LinSlaveRows() {
  for (size_t k = 0; k < kLinSlaveRowCount; ++k) {
    rows_[k].id = static_cast<uint8_t>(10 + k);
    for (size_t i = 0; i < kLinSlaveRowSize; ++i) rows_[k].data[i] = static_cast<uint8_t>(16 * k + i);
  }
}

LinResponseRow LinSlaveRows::Row(size_t index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rows_[index % kLinSlaveRowCount];
}

void LinSlaveRows::SetId(size_t index, uint8_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  rows_[index % kLinSlaveRowCount].id = id;
}

void LinSlaveRows::SetData(size_t index, const std::array<uint8_t, kLinSlaveRowSize>& data) {
  std::lock_guard<std::mutex> lock(mutex_);
  rows_[index % kLinSlaveRowCount].data = data;
}

std::optional<LinSlaveRows::Match> LinSlaveRows::Find(uint8_t id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t k = 0; k < kLinSlaveRowCount; ++k) {
    if (rows_[k].id == id) return Match{k, rows_[k]};
  }
  return std::nullopt;
}

std::array<uint8_t, 14> LinSlaveResponsePacket(const LinResponseRow& row) {
  std::array<uint8_t, 14> packet{CMD_WRITE_DATA, kDataTargetFrameFifo};
  WriteLe16(&packet[2], static_cast<uint16_t>(2 + kLinSlaveRowSize));
  WriteLe16(&packet[4], kLinSlaveResponseHeader);
  std::copy(row.data.begin(), row.data.end(), packet.begin() + 6);
  return packet;
}

std::optional<size_t> SendSlaveResponse(uint8_t id, const LinSlaveRows& rows, LinResponseRow* answered) {
  const std::optional<LinSlaveRows::Match> match = rows.Find(id);
  if (!match) return std::nullopt;
  // Its own buffer: a register request waiting in g_RegCmdPacket goes out unchanged next pass.
  const std::array<uint8_t, 14> packet = LinSlaveResponsePacket(match->row);
  board::WritePacket(static_cast<uint32_t>(packet.size()), packet.data());
  if (answered != nullptr) *answered = match->row;
  return match->index;
}

bool QueueRegisterWrite(const std::vector<uint8_t>& packet) {
  if (packet.size() < 4 || packet.size() > kPacketSize) return false;
  // The worker reads g_RegCmdPacket only while the flag is set and clears it after the write.
  if (g_RegWriteRequest.load(std::memory_order_acquire) != 0) return false;
  std::memcpy(g_RegCmdPacket, packet.data(), packet.size());
  g_RegWriteRequest.store(1, std::memory_order_release);
  return true;
}

namespace {

// Top of every pass: the register packet a SET button queued.
bool WriteRequestedRegisters(ExchangeLoop& loop) {
  if (g_RegWriteRequest.load(std::memory_order_acquire) == 0) return true;
  const uint32_t length =
      static_cast<uint32_t>(std::min<size_t>(ReadLe16(g_RegCmdPacket + 2) + 4u, kPacketSize));
  if (!board::WritePacket(length, g_RegCmdPacket)) {
    loop.Fail(kRegisterWriteFailed);
    return false;
  }
  g_RegWriteRequest.store(0, std::memory_order_release);
  return true;
}

// A received frame asking for a slave response: its first byte is the header's ID.
RecordAction AnswerSlaveRequest(const LinSlaveRows& rows, MessageRecord& record, const ReplyPacket& reply) {
  if (!KLineFrameHeader{reply.word}.SlaveResponseRequested() || reply.frameBytes == 0) {
    return RecordAction::kAppend;
  }
  LinResponseRow row;
  if (!SendSlaveResponse(reply.payload[0], rows, &row)) return RecordAction::kAppend;
  std::memcpy(record.data + 1, row.data.data(), kLinSlaveRowSize);
  // The count grows by the row's length, within the record's bytes and the 9-bit field; it starts
  // from the bytes really received, not from what the word claims.
  const size_t count = std::min<size_t>(reply.frameBytes + kLinSlaveRowSize, kMaxByteFrame);
  record.info = KLineFrameHeader{record.info}.WithCount(count).word;
  record.direction = 0;
  return RecordAction::kAppend;
}

}  // namespace

WorkerHooks LinWorkerHooks(const LinSlaveRows& rows) {
  WorkerHooks hooks;
  hooks.texts = kLinExitTexts;
  hooks.beforePass = WriteRequestedRegisters;
  hooks.fillSentRecord = FillUartFrameSentRecord;  // no initialisation bytes on a LIN frame
  hooks.pollAfterLoggedWrite = true;
  hooks.txDoneReleases = false;
  hooks.onByteFrame = [&rows](ExchangeLoop&, MessageRecord& record, const ReplyPacket& reply) {
    return AnswerSlaveRequest(rows, record, reply);
  };
  return hooks;
}

uint32_t LinThreadProc(LinSlaveRows& rows) { return RunExchangeLoop(LinWorkerHooks(rows)); }

}  // namespace vq
