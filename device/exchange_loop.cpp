#include "device/exchange_loop.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/clock.h"
#include "platform/message_box.h"

namespace vq {

const ExitTexts kDeviceExitTexts{
    "Device Error! write RD",
    "Device Error! write 2",
    "Device Error! write 1",
    "Device Error! Read 1",
    "VQ2640 K Line is protection!",
};

namespace {

// Bytes of g_TxFramePacket a queued packet occupies: its length word + 4, within the buffer.
uint32_t QueuedPacketBytes(const uint8_t* packet) {
  return static_cast<uint32_t>(std::min<size_t>(ReadLe16(packet + 2) + 4u, kPacketSize));
}

}  // namespace

bool IsUartEngineFramePacket(const uint8_t* packet) {
  return packet[0] == CMD_WRITE_DATA && packet[1] == kDataTargetFrameFifo;
}

void FillUartFrameSentRecord(const uint8_t* packet, MessageRecord& record) {
  const uint16_t length = ReadLe16(packet + 2);
  // The length word counts the header word and the frame bytes; the frame bytes start at byte 6.
  size_t bytes = length >= 2 ? length - 2u : 0u;
  bytes = std::min<size_t>({bytes, kMaxByteFrame, kPacketSize - 6});
  record.direction = 0;
  record.busType = kBusUart;
  record.info = ReadLe16(packet + 4);
  std::memcpy(record.data, packet + 6, bytes);
}

void ClassifyEventByKind(const uint8_t* event, uint8_t& direction, uint8_t& busType) {
  direction = EventRecordDirection(event);
  busType = EventRecordBusType(event);
}

ExchangeLoop::ExchangeLoop(const WorkerHooks& hooks) : hooks_(hooks) {}

void ExchangeLoop::Fail(const char* text) {
  ending_ = true;
  exitText_ = text;
}

void ExchangeLoop::EndRunSilently() {
  ending_ = true;
  exitText_ = nullptr;
}

bool ExchangeLoop::ReadBusyBit(const BusyBit& bit, bool& busy) {
  uint8_t value = 0;
  if (ReadRegister(bit.reg, value) == 0) {
    // The register read has shown its own box; polling on would show it again on every pass
    // while the board stays silent, so the run ends here as a device error.
    EndRunSilently();
    return false;
  }
  busy = (value & bit.mask) != 0;
  return true;
}

uint32_t ExchangeLoop::Run() {
  if (hooks_.onEnter) hooks_.onEnter(*this);
  // Step 1, then steps 2 to 9 while the run flag stays set.
  if (g_ProtocolRunning.load(std::memory_order_acquire) == 1) {
    while (Pass() && !ending_ && g_ProtocolRunning.load(std::memory_order_acquire) == 1) {
    }
  }
  // Step 10.
  if (ending_) {
    g_ProtocolRunning.store(0, std::memory_order_release);
    if (exitText_ != nullptr) AppMessageBox(exitText_, kMbOk | kMbIconExclamation);
  }
  if (hooks_.onLeave) hooks_.onLeave(*this);
  // Step 11: every exit tells the board to stop.
  SendStopCommand();
  return 0;
}

SendOutcome ExchangeLoop::SendQueuedPacket() {
  const uint8_t* packet = g_TxFramePacket;
  const bool loggedOnWrite =
      hooks_.isLoggedOnWrite ? hooks_.isLoggedOnWrite(packet) : IsUartEngineFramePacket(packet);
  // Step 3.
  if (loggedOnWrite && hooks_.busyBit.enabled) {
    bool busy = false;
    if (!ReadBusyBit(hooks_.busyBit, busy)) return SendOutcome::kEndRun;
    if (busy) return SendOutcome::kPollBusy;
  }
  // Step 4.
  if (WritePacket(QueuedPacketBytes(packet), packet) == 0) {
    Fail(hooks_.texts.send);
    return SendOutcome::kEndRun;
  }
  if (!loggedOnWrite) return SendOutcome::kRead;
  MessageRecord& record = BeginTraceAppend();
  record.time = timeGetTime();
  (hooks_.fillSentRecord ? hooks_.fillSentRecord : FillUartFrameSentRecord)(packet, record);
  CommitTraceAppend();
  // The packet has been read for the last time: the user interface may queue the next one.
  g_SendFrameRequest.store(0, std::memory_order_release);
  return hooks_.pollAfterLoggedWrite ? SendOutcome::kPoll : SendOutcome::kEndPass;
}

bool ExchangeLoop::Pass() {
  reply_ = ReplyPacket{};
  bytesRead_ = 0;
  if (hooks_.beforePass && !hooks_.beforePass(*this)) {
    if (!ending_) EndRunSilently();
    return false;
  }
  if (ending_) return false;

  // Steps 2 to 4.
  SendOutcome next = SendOutcome::kPoll;
  if (g_SendFrameRequest.load(std::memory_order_acquire) == 1) {
    next = hooks_.sendQueued ? hooks_.sendQueued(*this) : SendQueuedPacket();
  }
  bool wroteQueuedPacket = false;
  switch (next) {
    case SendOutcome::kRead:
      wroteQueuedPacket = true;
      break;
    case SendOutcome::kPoll:
    case SendOutcome::kPollBusy:
      if (SendPollCommand() == 0) {
        Fail(next == SendOutcome::kPoll ? hooks_.texts.poll : hooks_.texts.busyPoll);
        return false;
      }
      break;
    case SendOutcome::kEndPass:
      return true;
    case SendOutcome::kEndRun:
      if (!ending_) EndRunSilently();
      return false;
  }

  // Step 5.
  bytesRead_ = ReadPacket(kReplyTimeoutMs, static_cast<uint32_t>(kPacketSize), g_ReplyPacket);
  if (bytesRead_ < 1) {
    bytesRead_ = 0;
    Fail(hooks_.texts.read);
    return false;
  }
  reply_ = ClassifyReply(g_ReplyPacket, bytesRead_);

  // Step 6.
  if (reply_.Protection()) {
    Fail(hooks_.texts.protection);
    return false;
  }

  // Step 7: only the packet this pass wrote can have been taken; a frame held back by the busy
  // engine, or a packet queued while the reply to a poll was on its way, stays queued.
  if (wroteQueuedPacket && hooks_.txDoneReleases && reply_.TxDone()) ReleaseQueuedPacket();

  // Step 8.
  return RecordStep();
}

bool ExchangeLoop::RecordReplyPayload(const uint8_t* reply, int bytesRead) {
  bytesRead_ = bytesRead < 0 ? 0 : bytesRead;
  reply_ = ClassifyReply(reply, bytesRead_);
  return RecordStep();
}

bool ExchangeLoop::RecordStep() {
  if (hooks_.handleReply) {
    if (!hooks_.handleReply(*this, reply_)) {
      if (!ending_) EndRunSilently();
      return false;
    }
    return !ending_;
  }
  return RecordReply();
}

void ExchangeLoop::ReleaseQueuedPacket() {
  const uint8_t* packet = g_TxFramePacket;
  const uint8_t busType = packet[1] & 0x0F;
  // A J1850 frame is logged when the board reports it back as an event.
  if (busType != kBusJ1850) {
    // The packet's length word, not a frame header word: its low 9 bits count the bytes logged.
    const uint16_t length = ReadLe16(packet + 2);
    const size_t bytes = std::min<size_t>({static_cast<size_t>(length & 0x1FF), kMaxByteFrame,
                                           kPacketDataSize});
    MessageRecord& record = BeginTraceAppend();
    record.time = timeGetTime();
    record.direction = 0;
    record.busType = busType;
    record.info = length;
    std::memcpy(record.data, packet + 4, bytes);
    CommitTraceAppend();
  }
  g_SendFrameRequest.store(0, std::memory_order_release);
}

bool ExchangeLoop::RecordReply() {
  switch (reply_.kind) {
    case ReplyPacket::Kind::kTooShort:
    case ReplyPacket::Kind::kEmpty:
      return true;
    case ReplyPacket::Kind::kByteFrame:
      switch (hooks_.payloadRule) {
        case ReplyPayloadRule::kByteFrameOrEvents:
          return AppendByteFrame();
        case ReplyPayloadRule::kEventsIgnoringFrames:
          return true;
        case ReplyPayloadRule::kEventsOnly: {
          // The word counts records here whatever the flag says, bounded like any record count.
          const size_t available = static_cast<size_t>(bytesRead_) - 4;
          return AppendEventRecords(std::min<size_t>(
              {static_cast<size_t>(reply_.word), kMaxEventRecordsPerReply,
               available / kEventRecordSize}));
        }
      }
      return true;
    case ReplyPacket::Kind::kEventRecords:
      return AppendEventRecords(reply_.recordCount);
  }
  return true;
}

namespace {

// A received record holds only what was received: every byte the reply does not state is zero, so
// neither the monitor nor a saved file ever shows what an older record left in the slot.
// Without a hook nothing can leave the record out, so it is built straight in the ring's next slot
// (the payload copied once). A record a hook looks at is built in a draft and reaches the slot only
// when it is appended: once the ring is full that slot is the oldest row on show, and a dropped
// record must not overwrite it.
inline void FillReceived(MessageRecord& record, uint32_t time, uint8_t direction, uint8_t busType,
                         uint16_t info, const uint8_t* bytes, size_t count) {
  record.time = time;
  record.direction = direction;
  record.busType = busType;
  record.info = info;
  std::memcpy(record.data, bytes, count);
  // The rest of the data area and the four bytes after it (sent frames only).
  std::memset(record.data + count, 0, sizeof(MessageRecord) - offsetof(MessageRecord, data) - count);
}

MessageRecord DraftTraceRecord() {
  MessageRecord draft;
  draft.number = g_TraceSequence.load(std::memory_order_relaxed);
  return draft;
}

void AppendTraceDraft(const MessageRecord& draft) {
  BeginTraceAppend() = draft;
  CommitTraceAppend();
}

}  // namespace

bool ExchangeLoop::AppendByteFrame() {
  // The header word as it came, except its count: a header that promises more bytes than the
  // reply held counts only the bytes that arrived.
  const uint16_t info = KLineFrameHeader{reply_.word}.WithCount(reply_.frameBytes).word;
  const uint32_t now = timeGetTime();
  if (!hooks_.onByteFrame) {
    FillReceived(BeginTraceAppend(), now, 1, kBusUart, info, reply_.payload, reply_.frameBytes);
    CommitTraceAppend();
    return !ending_;
  }
  MessageRecord record = DraftTraceRecord();
  FillReceived(record, now, 1, kBusUart, info, reply_.payload, reply_.frameBytes);
  const RecordAction action = hooks_.onByteFrame(*this, record, reply_);
  if (action == RecordAction::kAppend) AppendTraceDraft(record);
  if (action == RecordAction::kEndRun) {
    if (!ending_) EndRunSilently();
    return false;
  }
  return !ending_;
}

bool ExchangeLoop::AppendEventRecords(size_t count) {
  // One reading of the clock for every record of the reply.
  const uint32_t stamp = timeGetTime();
  const bool ownClassify = static_cast<bool>(hooks_.classifyEvent);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* event = reply_.payload + i * kEventRecordSize;
    uint8_t direction = 0;
    uint8_t busType = 0;
    if (ownClassify) {
      hooks_.classifyEvent(event, direction, busType);
    } else {
      ClassifyEventByKind(event, direction, busType);
    }
    if (!hooks_.onEventRecord) {
      FillReceived(BeginTraceAppend(), stamp, direction, busType, 0, event, kEventRecordSize);
      CommitTraceAppend();
      continue;
    }
    MessageRecord record = DraftTraceRecord();
    FillReceived(record, stamp, direction, busType, 0, event, kEventRecordSize);
    const RecordAction action = hooks_.onEventRecord(*this, record, event);
    if (action == RecordAction::kAppend) AppendTraceDraft(record);
    if (action == RecordAction::kEndRun) {
      if (!ending_) EndRunSilently();
      return false;
    }
    if (ending_) return false;
  }
  return true;
}

uint32_t RunExchangeLoop(const WorkerHooks& hooks) {
  ExchangeLoop loop(hooks);
  return loop.Run();
}

}  // namespace vq
