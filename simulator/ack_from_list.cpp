#include "simulator/ack_from_list.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "device/frame_layouts.h"

namespace vq {

using namespace ack_from_list_ids;

namespace ack_from_list_texts {
const char* const kCaption = "Load Data From ItemList";
const char* const kNoMonitorData = "No Monitor Data!";
const char* const kMinimumSn = "Minimum SN is 1, No.0 SN is not used";
const char* const kSnOver = "SN is over !";
const char* const kSnOrder = "Start SN must <= End SN";
const char* const kOutFrame = "Fisrt Frame can not be an OUT Frame";
const char* const kNotSfOrFf = "the 1st Frame is not a SF or FF Frame";
const char* const kInitFrame = "unable load a Frame with Initialization information.";
const char* const kNotDataFrame = "the 1st Frame is not a Data Frame.";
const char* const kFrameTooShort = "The Frame is shorter than its header and the shared bytes.";
const char* const kFrameTooLong = "The Frame's length is more than its record holds.";
}  // namespace ack_from_list_texts

using namespace ack_from_list_texts;

namespace {

// Decimal digits of an SN edit (an empty edit reads 0); anything too large for a record number
// reads as a number no record has.
int64_t SnValue(const std::string& text) {
  int64_t value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') continue;
    value = value * 10 + (ch - '0');
    if (value > INT32_MAX) return static_cast<int64_t>(INT32_MAX) + 1;
  }
  return value;
}

// Frame bytes of a CAN image: PCI at record byte 6, DLC in the low nibble of byte 4.
constexpr int kCanPci = 6;
constexpr int kCanDlc = 4;
// J1850 event: length nibble in byte 1, header at 4..6, data from 7.
constexpr int kJ1850Data = 7;
constexpr int kJ1850MaxFrame = 12;

}  // namespace

int32_t TraceIndexOfNumber(int64_t number) {
  // Record n sits at ring index (n - 1) mod 100000, also once the ring is full and after the
  // numbers wrapped (an opened file keeps that too), so one look at that slot tells whether the
  // ring holds it. A ring not yet full holds indices 0..count-1 only: the slots beyond keep
  // records from before the last Empty Item.
  if (number < 1 || number > INT32_MAX) return -1;
  const int32_t count = std::clamp<int32_t>(g_TraceCount.load(std::memory_order_acquire), 0, kTraceCapacity);
  const auto index = static_cast<int32_t>((number - 1) % kTraceCapacity);
  if (count < kTraceCapacity && index >= count) return -1;
  if (g_TraceRecords[index].number != number) return -1;
  return index;
}

UiUpdate AckFromList::OnInitDialog() {
  sharedCount_ = 2;
  UiUpdate update;
  update.Select(kSharedCount, 2);
  return update;
}

UiUpdate AckFromList::OnTextChanged(int id, const std::string& text) {
  if (id == kFrom) fromText_ = text;
  if (id == kTo) toText_ = text;
  return UiUpdate();
}

UiUpdate AckFromList::OnSelectionChanged(int id, int index) {
  // The combo offers 0 to 3; the count also sizes the copy into the eight-byte ACK.
  if (id == kSharedCount) sharedCount_ = std::clamp(index, 0, kEcuSimMaxAckWithMessage);
  return UiUpdate();
}

bool AckFromList::OnOK(UiUpdate* update) {
  headerLength_ = 3;
  const int64_t from = SnValue(fromText_);
  const int64_t to = SnValue(toText_);
  const char* refusal = nullptr;
  if (g_TraceCount.load(std::memory_order_acquire) <= 0) {
    refusal = kNoMonitorData;
  } else if (from <= 0) {
    refusal = kMinimumSn;
  } else if (TraceIndexOfNumber(from) < 0 || (to != 0 && TraceIndexOfNumber(to) < 0)) {
    refusal = kSnOver;
  } else if (to != 0 && to < from) {
    refusal = kSnOrder;
  }
  if (refusal) {
    update->Box(refusal);
    return false;
  }

  dataLength_ = 0;
  firstFrame_ = 0;
  canTotal_ = 0;
  const int64_t last = (to == 0) ? from : to;
  for (int64_t n = from; n <= last; ++n) {
    const int32_t index = TraceIndexOfNumber(n);
    if (index < 0) {  // overwritten while the range was read
      update->Box(kSnOver);
      return false;
    }
    const MessageRecord record = g_TraceRecords[index];
    std::string message;
    if (!AppendRecord(record, &message)) {
      update->Box(message);
      return false;
    }
  }
  return true;
}

bool AckFromList::TakeData(const uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    if (dataLength_ >= kEcuSimMaxMessage) return false;
    data_[dataLength_++] = bytes[i];
  }
  return true;
}

int AckFromList::AppendRecord(const MessageRecord& record, std::string* message) {
  const int c = sharedCount_;
  const uint8_t* d = record.data;
  auto refuse = [message](const char* text) {
    *message = text;
    return 0;
  };

  if (!firstFrame_ && record.direction == 0) return refuse(kOutFrame);
  if (firstFrame_ && record.direction == 0) return 1;  // sent frames between the answers

  switch (record.busType) {
    case kBusCan: {
      const int dlc = d[kCanDlc] & 0x0F;
      if (dlc > 8) return refuse(kFrameTooLong);
      const int kind = d[kCanPci] >> 4;
      if (!firstFrame_) {
        if ((kind != 0 && kind != 1) || dlc < 2) return refuse(kNotSfOrFf);
        if (kind == 0) {  // Single Frame
          const int n = std::min(d[kCanPci] & 0x0F, 7);
          if (n > dlc - 1) return refuse(kFrameTooLong);
          if (n < c) return refuse(kFrameTooShort);
          std::memcpy(ack_, d + 7, static_cast<size_t>(c));
          TakeData(d + 7 + c, n - c);
          canTotal_ = 0;
        } else {  // First Frame
          const int count = dlc - c - 2;
          if (count < 0) return refuse(kFrameTooShort);
          std::memcpy(ack_, d + 8, static_cast<size_t>(c));
          TakeData(d + 8 + c, count);
          canTotal_ = ((d[kCanPci] & 0x0F) << 8) + d[7];
        }
        firstFrame_ = 1;
        return 1;
      }
      if (kind != 2) return 1;  // only Consecutive Frames carry the rest
      if (dlc < 1) return refuse(kFrameTooShort);
      for (int i = 0; i < dlc - 1 && dataLength_ + c < canTotal_; ++i) {
        if (!TakeData(d + 7 + i, 1)) break;
      }
      return 1;
    }
    case kBusUart: {
      const KLineFrameHeader header{record.info};
      if (header.InitKind() != kInitNone) return refuse(kInitFrame);
      if ((d[0] & 0x3F) == 0) headerLength_ = 4;
      const int frameBytes = header.Count();
      if (frameBytes > static_cast<int>(sizeof record.data)) return refuse(kFrameTooLong);
      const int count = frameBytes - headerLength_ - c - 1;
      if (count < 0) return refuse(kFrameTooShort);
      if (!firstFrame_) std::memcpy(ack_, d + headerLength_, static_cast<size_t>(c));
      TakeData(d + headerLength_ + c, count);
      firstFrame_ = 1;
      return 1;
    }
    case kBusJ1850: {
      const int length = d[1] & 0x0F;
      if (length > kJ1850MaxFrame) return refuse(kFrameTooLong);
      const int count = length - c - 4;
      if (count < 0) return refuse(kFrameTooShort);
      std::memcpy(ack_, d + kJ1850Data, static_cast<size_t>(c));
      TakeData(d + kJ1850Data + c, count);
      firstFrame_ = 1;
      return 1;
    }
    default:
      return refuse(kNotDataFrame);
  }
}

CollectedResponse AckFromList::Collected() const {
  CollectedResponse collected;
  collected.ackLength = sharedCount_;
  std::memcpy(collected.ack, ack_, sizeof ack_);
  collected.dataLength = dataLength_;
  std::memcpy(collected.data, data_, sizeof data_);
  return collected;
}

}  // namespace vq
