/*
 * Answers requests on four buses (ISO 9141-2, ISO 14230, J1850, CAN) from the shared item table.
 * Each matcher checks the bus-specific address header and extracts the request bytes. It then
 * empties the response table, locks EcuSimTableMutex(), and looks the bytes up with
 * FindEcuSimItem. An unmatched request gets a 7F negative answer when that option is on. A matched
 * one is cut into payloads by EcuSimResponsePayloads (K-line, J1850) or into ISO-TP frames (CAN),
 * and each is wrapped into the bus's frame format in the next slot. Finally g_SendFrameRequest
 * tells the responder thread whether frames are waiting.
 */
#include "simulator/sim_responses.h"

#include <algorithm>
#include <cstring>

#include "consoles/serial/kline_codec.h"
#include "device/frame_layouts.h"
#include "device/usb_link.h"

namespace vq {

// A slot's layout depends on the bus: the K-line header word and frame, a 16-byte J1850 record, or
// the bytes after a CAN First Frame.
uint8_t g_EcuSimRspFrames[kEcuSimMaxResponseFrames][kEcuSimResponseSlot];
int32_t g_EcuSimRspFrameLengths[kEcuSimMaxResponseFrames];
int32_t g_EcuSimRspCount = 0;
// Reset to 0 with the count; nothing here advances it.
int32_t g_EcuSimRspIndex = 0;
// Starts at 1, so an unmatched request gets a negative answer by default.
std::atomic<int> g_EcuSimNegativeRespond{1};

namespace {

constexpr uint8_t kNegativeResponse = 0x7F;
constexpr uint8_t kServiceNotSupported = 0x11;

// Clamps a stored length into its field: -5 becomes 0, and a length above the field becomes the
// field size.
int32_t Held(int32_t length, int32_t field) { return std::clamp<int32_t>(length, 0, field); }

std::vector<uint8_t> Ack(const EcuSimItem& item) {
  return std::vector<uint8_t>(item.ack, item.ack + Held(item.ackLength, sizeof item.ack));
}

// Sets g_SendFrameRequest after a matcher: frames pending, or an item chosen (even one that built
// nothing); otherwise nothing to send.
void SetPending(bool pending) { g_SendFrameRequest.store(pending ? 1 : 0, std::memory_order_release); }

}  // namespace

// The count is clamped, so a stray value never walks past the table. The range check on n comes
// before memcmp, so the compare never reads past the request field. The first match wins, so a
// later item with the same request and bus bit is never chosen.
const EcuSimItem* FindEcuSimItem(const uint8_t* data, int n) {
  const int32_t count = std::clamp<int32_t>(g_EcuSimItemCount.load(), 0, kEcuSimMaxItems);
  const uint32_t mask = g_EcuSimBusMask.load();
  for (int32_t i = 0; i < count; ++i) {
    const EcuSimItem& item = g_EcuSimItems[i];
    if (item.enable && (static_cast<uint32_t>(item.protocolBits) & mask) && item.requestLength == n &&
        n >= 0 && n <= static_cast<int>(sizeof item.request) &&
        std::memcmp(item.request, data, static_cast<size_t>(n)) == 0) {
      return &item;
    }
  }
  return nullptr;
}

// Example with split: 2 ACK bytes, a frame length of 7 and a 12-byte message give room c = 5. The
// message is cut into pieces of 5, 5 and 2 bytes, making payloads of 7, 7 and 4 bytes. A message
// of length 0 still yields one frame holding only the ACK, because the do-while body runs once.
std::vector<std::vector<uint8_t>> EcuSimResponsePayloads(const EcuSimItem& item, bool split) {
  std::vector<std::vector<uint8_t>> payloads;
  const std::vector<uint8_t> ack = Ack(item);
  const int32_t a = static_cast<int32_t>(ack.size());
  if (item.messageCount == 0) {
    if (a > 0) payloads.push_back(ack);
    return payloads;
  }
  if (a > kEcuSimMaxAckWithMessage) return payloads;
  const int32_t c = item.frameLength - a;
  if (split && c <= 0) return payloads;  // a frame with no room for message bytes: never loops

  auto addMessage = [&](const uint8_t* message, int32_t length) {
    if (!split) {
      std::vector<uint8_t> frame = ack;
      frame.insert(frame.end(), message, message + length);
      payloads.push_back(std::move(frame));
      return;
    }
    int32_t at = 0;
    do {
      // Checked before each frame, so a message stops mid-way once 64 frames exist.
      if (payloads.size() >= kEcuSimMaxResponseFrames) return;
      const int32_t take = std::min(c, length - at);
      std::vector<uint8_t> frame = ack;
      frame.insert(frame.end(), message + at, message + at + take);
      payloads.push_back(std::move(frame));
      at += take;
    } while (at < length);
  };
  addMessage(item.message1, Held(item.message1Length, kEcuSimMaxMessage));
  // The second message starts only when the first left room.
  if (item.messageCount == 2 && payloads.size() < kEcuSimMaxResponseFrames) {
    addMessage(item.message2, Held(item.message2Length, kEcuSimMaxMessage));
  }
  if (payloads.size() > kEcuSimMaxResponseFrames) payloads.resize(kEcuSimMaxResponseFrames);
  return payloads;
}

// Only the counters are reset; the slot bytes are overwritten as frames are added.
void ClearEcuSimResponses() {
  g_EcuSimRspIndex = 0;
  g_EcuSimRspCount = 0;
}

// Slot bytes 0 and 1 take the little-endian header word and the frame follows from byte 2. With at
// most 262 frame bytes the slot needs 264 of its 272 bytes. A 7-byte frame records length 9.
bool AddKLineResponseFrame(const std::vector<uint8_t>& frame) {
  if (g_EcuSimRspCount >= kEcuSimMaxResponseFrames) return false;
  uint8_t* slot = g_EcuSimRspFrames[g_EcuSimRspCount];
  const size_t count = std::min(frame.size(), kIso9141MaxFrameBytes);
  std::copy(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(count), slot + 2);
  WriteLe16(slot, KLineFrameHeader::Make(static_cast<uint16_t>(count), kInitNone).word);
  g_EcuSimRspFrameLengths[g_EcuSimRspCount] = static_cast<int32_t>(count + 2);
  ++g_EcuSimRspCount;
  return true;
}

// Data is cut to 258 bytes so that 3 header bytes, the data and the ByteSum checksum over all of
// them stay within 262.
std::vector<uint8_t> Iso9141ResponseFrame(const std::vector<uint8_t>& data) {
  const EcuSimParams& p = g_EcuSimParams;
  const size_t taken = std::min(kIso9141MaxFrameBytes - 4, data.size());  // header and checksum
  std::vector<uint8_t> frame;
  frame.reserve(taken + 4);
  frame.push_back(p.iso9141ResponseHeader0);
  frame.push_back(p.iso9141ResponseHeader1);
  frame.push_back(p.iso9141ResponseHeader2);
  frame.insert(frame.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(taken));
  frame.push_back(ByteSum(frame));
  return frame;
}

// The response goes from the ECU's physical address to the tester address. The format byte is
// built from the data size that is left after the cut to 255.
std::vector<uint8_t> Iso14230ResponseFrame(std::vector<uint8_t> data, bool lengthByte) {
  if (data.size() > kIso14230MaxDataBytes) data.resize(kIso14230MaxDataBytes);
  Iso14230Frame frame;
  frame.frameType = kIso14230Physical;
  frame.additionalLengthFlag = lengthByte;
  frame.format = Iso14230FormatByte(kIso14230Physical, lengthByte, data.size());
  frame.target = g_EcuSimParams.iso14230TesterAddress;
  frame.source = g_EcuSimParams.iso14230PhysicalAddress;
  frame.data = std::move(data);
  return Iso14230FrameBytes(frame);
}

// `count` covers 3 header bytes, the data and 1 checksum byte, so n = count - 4. The minimum of 5
// ensures one data byte. A matching header returns true even when no frame is queued.
bool Match9141Request(const uint8_t* frame, int count, uint8_t* sid) {
  if (count < 5) return false;
  const uint32_t header = static_cast<uint32_t>(frame[0]) << 16 | frame[1] << 8 | frame[2];
  if (header != (g_EcuSimParams.iso9141RequestHeader & 0xFFFFFF)) return false;
  const uint8_t* data = frame + 3;
  const int n = count - 4;
  if (sid) *sid = data[0];

  ClearEcuSimResponses();
  std::lock_guard<std::mutex> lock(EcuSimTableMutex());
  const EcuSimItem* item = FindEcuSimItem(data, n);
  if (!item) {
    if (g_EcuSimNegativeRespond.load()) {
      AddKLineResponseFrame(Iso9141ResponseFrame({kNegativeResponse, data[0], kServiceNotSupported}));
    }
    SetPending(g_EcuSimRspCount > 0);
    return true;
  }
  // The iso9141FrameLimited parameter alone decides whether responses are split by the item's
  // frame length.
  const bool split = g_EcuSimParams.iso9141FrameLimited != 0;
  for (const auto& payload : EcuSimResponsePayloads(*item, split)) {
    if (!AddKLineResponseFrame(Iso9141ResponseFrame(payload))) break;
  }
  // Set even when no payload came out, as SetPending's comment describes.
  SetPending(true);
  return true;
}

// The top two bits of the format byte pick the addressing: 3 must hit the functional address, 2
// the physical one, and anything else is not a request. The low six bits hold the length; 0 means
// a separate length byte follows the addresses. Example: format 0xC2 with count 6 puts data at
// byte 3 with n = 2.
bool Match14230Request(const uint8_t* frame, int count, uint8_t* sid) {
  if (count < 5) return false;
  const EcuSimParams& p = g_EcuSimParams;
  const uint8_t format = frame[0];
  const uint8_t mode = format >> 6;
  if (mode == 3) {
    if (frame[1] != p.iso14230FunctionalAddress) return false;
  } else if (mode == 2) {
    if (frame[1] != p.iso14230PhysicalAddress) return false;
  } else {
    return false;
  }
  if (frame[2] != p.iso14230TesterAddress) return false;
  const bool requestLengthByte = (format & 0x3F) == 0;
  const uint8_t* data = frame + (requestLengthByte ? 4 : 3);
  const int n = count - (requestLengthByte ? 5 : 4);
  if (n < 1) return false;  // no service byte ahead of the checksum
  if (sid) *sid = data[0];

  ClearEcuSimResponses();
  const bool lengthByte = p.iso14230FrameFormat == 2;  // format 1: only when the data need it
  std::lock_guard<std::mutex> lock(EcuSimTableMutex());
  const EcuSimItem* item = FindEcuSimItem(data, n);
  if (!item) {
    if (g_EcuSimNegativeRespond.load()) {
      AddKLineResponseFrame(Iso14230ResponseFrame({kNegativeResponse, data[0], kServiceNotSupported}, lengthByte));
    }
    SetPending(g_EcuSimRspCount > 0);
    return true;
  }
  // Frame format 0 splits by frame length; formats 1 and 2 send a whole message per frame.
  for (auto& payload : EcuSimResponsePayloads(*item, p.iso14230FrameFormat == 0)) {
    if (!AddKLineResponseFrame(Iso14230ResponseFrame(std::move(payload), lengthByte))) break;
  }
  SetPending(true);
  return true;
}

uint8_t g_EcuSimCanTxFrames[kEcuSimMaxResponseFrames][16];
uint8_t g_EcuSimCanLongFrame[kEcuSimMaxResponseFrames];

namespace {

// Offsets in a 16-byte J1850 record: the header at bytes 4 to 6, the data from byte 7.
constexpr int kJ1850Header = 4;
constexpr int kJ1850Data = 7;
constexpr int kJ1850MaxData = 8;  // a 16-byte record holds 3 header bytes and 8 data bytes
constexpr int kCanData = 6;       // data bytes 0 to 7 of a CAN frame image
constexpr int kCanDlc = 4;

// The low 24 bits, highest first: 0x123456 becomes 12 34 56.
void PutHeader(uint8_t* at, uint32_t header) {
  at[0] = static_cast<uint8_t>(header >> 16);
  at[1] = static_cast<uint8_t>(header >> 8);
  at[2] = static_cast<uint8_t>(header);
}

// One J1850 frame record into the next slot: flags 0, length = header + data + CRC.
bool AddJ1850Frame(bool physical, const std::vector<uint8_t>& data) {
  if (g_EcuSimRspCount >= kEcuSimMaxResponseFrames) return false;
  uint8_t* record = g_EcuSimRspFrames[g_EcuSimRspCount];
  std::memset(record, 0, 16);
  const size_t count = std::min<size_t>(data.size(), kJ1850MaxData);
  record[1] = static_cast<uint8_t>(3 + count + 1);
  BuildJ1850RespondHeader(record, physical);
  std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(count), record + kJ1850Data);
  g_EcuSimRspFrameLengths[g_EcuSimRspCount] = 16;
  ++g_EcuSimRspCount;
  return true;
}

// One CAN frame image into the next slot: the response identifier, `bytes` as the data, padded
// to 8 with the fill byte in "Fixed 8 Byte" mode.
uint8_t* AddCanFrame(const std::vector<uint8_t>& bytes) {
  if (g_EcuSimRspCount >= kEcuSimMaxResponseFrames) return nullptr;
  const int i = g_EcuSimRspCount++;
  uint8_t* image = g_EcuSimCanTxFrames[i];
  std::memset(image, 0, 16);
  BuildCanRespondId(image);
  const bool fixed = g_EcuSimParams.canFixedDlc != 0;
  const size_t count = std::min<size_t>(bytes.size(), 8);
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count), image + kCanData);
  // Four data bytes in fixed mode get four fill bytes.
  if (fixed) std::memset(image + kCanData + count, g_EcuSimParams.canFillByte, 8 - count);
  image[kCanDlc] = static_cast<uint8_t>((image[kCanDlc] & 0xF0) | (fixed ? 8 : count));
  g_EcuSimCanLongFrame[i] = 0;
  g_EcuSimRspFrameLengths[i] = 16;
  return image;
}

// A CAN answer of the ACK bytes and one message: a Single Frame up to 7 bytes, else a First Frame
// of at most 258 announced bytes with the rest for the long buffer.
void AddCanAnswer(const std::vector<uint8_t>& ack, const uint8_t* message, int32_t length) {
  std::vector<uint8_t> all = ack;
  all.insert(all.end(), message, message + length);
  if (all.size() > kCanMaxResponse) all.resize(kCanMaxResponse);
  const size_t t = all.size();
  if (t <= 7) {
    std::vector<uint8_t> single = {static_cast<uint8_t>(t)};
    single.insert(single.end(), all.begin(), all.end());
    AddCanFrame(single);
    return;
  }
  std::vector<uint8_t> first = {static_cast<uint8_t>(0x10 | (t >> 8)), static_cast<uint8_t>(t & 0xFF)};
  first.insert(first.end(), all.begin(), all.begin() + 6);
  const int i = g_EcuSimRspCount;
  if (!AddCanFrame(first)) return;
  const size_t rest = t - 6;
  uint8_t* slot = g_EcuSimRspFrames[i];
  std::memcpy(slot, all.data() + 6, rest);
  if (g_EcuSimParams.canFixedDlc) {
    // Fill up to the next multiple of 7 above the count, and one byte more.
    const size_t end = (rest / 7 + 1) * 7 + 1;
    std::memset(slot + rest, g_EcuSimParams.canFillByte, end - rest);
  }
  g_EcuSimRspFrameLengths[i] = static_cast<int32_t>(rest);
  g_EcuSimCanLongFrame[i] = 1;
}

}  // namespace

// j1850Pwm chooses the PWM or VPW set; `physical` chooses within that set.
void BuildJ1850RespondHeader(uint8_t* record, bool physical) {
  const EcuSimParams& p = g_EcuSimParams;
  const uint32_t header = p.j1850Pwm ? (physical ? p.pwmPhysicalResponse : p.pwmFunctionalResponse)
                                     : (physical ? p.vpwPhysicalResponse : p.vpwFunctionalResponse);
  PutHeader(record + kJ1850Header, header);
}

// 11-bit: the identifier shifted left by 2 into word0. 29-bit: bit 0 of word0 is set, the top 11
// bits go into word0, the middle 12 bits into word1 and the low 6 bits into the top of word2, so
// 11 + 12 + 6 = 29. The words are stored little-endian.
void BuildCanRespondId(uint8_t* image) {
  std::memset(image, 0, 8);
  const EcuSimParams& p = g_EcuSimParams;
  CanFrameImage frame;
  if (p.canStandardIds) {
    frame.word0 = static_cast<uint16_t>((p.can11PhysicalResponse & 0x7FF) << 2);
  } else {
    const uint32_t id = p.can29PhysicalResponse & 0x1FFFFFFF;
    frame.word0 = static_cast<uint16_t>(1 | ((id >> 18) & 0x7FF) << 2);
    frame.word1 = static_cast<uint16_t>((id >> 6) & 0xFFF);
    frame.word2 = static_cast<uint16_t>((id & 0x3F) << 10);
  }
  WriteLe16(image, frame.word0);
  WriteLe16(image + 2, frame.word1);
  WriteLe16(image + 4, frame.word2);
}

// The length nibble counts 3 header bytes, the data and the CRC, so a length of 6 gives n = 2. Bit
// 0x04 of the first header byte picks the physical or functional response header.
bool MatchJ1850Request(const uint8_t* record) {
  if (!(record[0] & 0x80) || g_SendFrameRequest.load() != 0) return false;
  const int length = std::min(record[1] & 0x0F, 12);
  if (length < 5) return false;
  const EcuSimParams& p = g_EcuSimParams;
  const uint32_t header = static_cast<uint32_t>(record[4]) << 16 | record[5] << 8 | record[6];
  const uint32_t functional = p.j1850Pwm ? p.pwmFunctionalRequest : p.vpwFunctionalRequest;
  const uint32_t physicalHeader = p.j1850Pwm ? p.pwmPhysicalRequest : p.vpwPhysicalRequest;
  if (header != (functional & 0xFFFFFF) && header != (physicalHeader & 0xFFFFFF)) return false;
  const uint8_t* data = record + kJ1850Data;
  const int n = length - 4;
  const bool physical = (record[4] & 0x04) != 0;

  ClearEcuSimResponses();
  std::lock_guard<std::mutex> lock(EcuSimTableMutex());
  const EcuSimItem* item = FindEcuSimItem(data, n);
  if (!item) {
    if (g_EcuSimNegativeRespond.load()) AddJ1850Frame(physical, {kNegativeResponse, data[0], kServiceNotSupported});
    SetPending(g_EcuSimRspCount > 0);
    return true;
  }
  // A J1850 frame carries at most 8 data bytes: a longer frame length (only a file can hold one)
  // splits at 8, so no message byte is cut off.
  EcuSimItem bounded = *item;
  bounded.frameLength = std::min<int32_t>(bounded.frameLength, kJ1850MaxData);
  for (const auto& payload : EcuSimResponsePayloads(bounded, true)) {
    if (!AddJ1850Frame(physical, payload)) break;
  }
  SetPending(true);
  return true;
}

// data[0] must be a single-frame byte: upper nibble 0 and a length from 1 to DLC - 1. Example: DLC
// 8 with 02 01 0C makes the request 01 0C.
bool MatchCanRequest(const uint8_t* record) {
  const CanFrameImage frame = CanFrameImage::Decode(record);
  if (frame.KindNibble() != 0 || g_SendFrameRequest.load() != 0) return false;
  const uint8_t* data = record + kCanData;
  const int dlc = std::min<int>(frame.Dlc(), 8);
  const int n = data[0] & 0x0F;
  if ((data[0] >> 4) != 0 || dlc < 2 || n < 1 || n >= dlc) return false;

  ClearEcuSimResponses();
  std::lock_guard<std::mutex> lock(EcuSimTableMutex());
  const EcuSimItem* item = FindEcuSimItem(data + 1, n);
  if (!item) {
    // A Single Frame of 3 bytes: 7F, the service byte, 11.
    if (g_EcuSimNegativeRespond.load()) AddCanFrame({0x03, kNegativeResponse, data[1], kServiceNotSupported});
    SetPending(g_EcuSimRspCount > 0);
    return true;
  }
  const std::vector<uint8_t> ack = Ack(*item);
  // Each message gets its own answer, so two long messages queue two First Frames, each with its
  // own long buffer. With more ACK bytes than allowed, nothing is queued but pending is still set.
  if (item->messageCount == 0) {
    if (!ack.empty()) AddCanAnswer(ack, nullptr, 0);
  } else if (ack.size() <= kEcuSimMaxAckWithMessage) {
    AddCanAnswer(ack, item->message1, Held(item->message1Length, kEcuSimMaxMessage));
    if (item->messageCount == 2) AddCanAnswer(ack, item->message2, Held(item->message2Length, kEcuSimMaxMessage));
  }
  SetPending(true);
  return true;
}

}  // namespace vq
