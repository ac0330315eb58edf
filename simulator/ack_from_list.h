// The logic of "Load Data From ItemList": received frames of the monitor, chosen by their SN
// range, become an item's ACK bytes (the first c data bytes every response frame shares) and
// Message 1 (the rest, over all frames: a K-line or J1850 frame after another, or a CAN First
// Frame followed by its Consecutive Frames). Every byte taken lies inside what its record holds.
#pragma once

#include <cstdint>
#include <string>

#include "app/console_ui.h"
#include "device/trace_ring.h"
#include "simulator/respond_frame_editor.h"

namespace vq {

namespace ack_from_list_ids {
constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kSharedCount = 1026;
constexpr int kFrom = 1011;
constexpr int kTo = 1012;
}  // namespace ack_from_list_ids

// The SN edits take up to ten digits, so every record number the monitor shows can be entered.
constexpr int kSnEditMaxLength = 10;

namespace ack_from_list_texts {
extern const char* const kCaption;           // "Load Data From ItemList"
extern const char* const kNoMonitorData;     // "No Monitor Data!"
extern const char* const kMinimumSn;         // "Minimum SN is 1, No.0 SN is not used"
extern const char* const kSnOver;            // "SN is over !"
extern const char* const kSnOrder;           // "Start SN must <= End SN"
extern const char* const kOutFrame;          // "Fisrt Frame can not be an OUT Frame"
extern const char* const kNotSfOrFf;         // "the 1st Frame is not a SF or FF Frame"
extern const char* const kInitFrame;         // "unable load a Frame with Initialization information."
extern const char* const kNotDataFrame;      // "the 1st Frame is not a Data Frame."
extern const char* const kFrameTooShort;     // a length shorter than header and shared bytes
extern const char* const kFrameTooLong;      // a length past what the record holds
}  // namespace ack_from_list_texts

// The ring index of the record numbered `number`, or -1 when the ring does not hold it (never
// appended, or overwritten after the ring wrapped). One look at the number's own slot: a range of
// SNs is looked up in time linear in its length, whatever the ring holds.
int32_t TraceIndexOfNumber(int64_t number);

class AckFromList : public ControlEventSink {
 public:
  UiUpdate OnInitDialog();

  UiUpdate OnTextChanged(int id, const std::string& text) override;
  UiUpdate OnFocusLost(int, const std::string&) override { return UiUpdate(); }
  UiUpdate OnClicked(int, bool) override { return UiUpdate(); }
  UiUpdate OnSelectionChanged(int id, int index) override;

  // True when every record of the range was taken (the dialog closes with OK); otherwise
  // `update` holds the refusal and the dialog stays open.
  bool OnOK(UiUpdate* update);
  // Takes one record: 1 accepted or skipped, 0 refused with `message` filled.
  int AppendRecord(const MessageRecord& record, std::string* message);

  CollectedResponse Collected() const;

 private:
  bool TakeData(const uint8_t* bytes, int count);  // false when the 256-byte limit was reached

  int32_t sharedCount_ = 2;   // c
  std::string fromText_;
  std::string toText_;
  uint8_t ack_[8] = {};
  uint8_t data_[256] = {};
  int32_t dataLength_ = 0;
  int32_t firstFrame_ = 0;
  int32_t headerLength_ = 3;  // h
  int32_t canTotal_ = 0;
};

}  // namespace vq
