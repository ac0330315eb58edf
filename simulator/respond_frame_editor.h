// The response-item editor's logic (dialog "Edit Repond Frame Data"): a copy of one item edited
// through its controls, checked by Modify and Add New Item, and filled from the monitor through
// "Input From Main Item List". Every control event answers with the UiUpdate its window applies.
#pragma once

#include <cstdint>
#include <string>

#include "app/console_ui.h"
#include "simulator/sim_data.h"

namespace vq {

namespace respond_frame_ids {
constexpr int kModify = 1;
constexpr int kCancel = 2;
constexpr int kAddNewItem = 3;
constexpr int kClearAll = 4;
constexpr int kInputFromList = 5;
constexpr int kEnable = 1026;
constexpr int kRequest = 1011;
constexpr int kRequestLength = 1281;
constexpr int kAck = 1014;
constexpr int kMessageCount = 1028;
constexpr int kFrameLength = 1029;
constexpr int kMessage1 = 1012;
constexpr int kMessage2 = 1013;
constexpr int kMessage1Length = 1023;
constexpr int kMessage2Length = 1024;
constexpr int kNote = 1019;
// The protocol check boxes, bits 0 to 6.
constexpr int kProtocols[kEcuSimBusCount] = {1282, 1285, 1286, 1287, 1288, 1289, 1290};
}  // namespace respond_frame_ids

namespace respond_frame_texts {
extern const char* const kCaption;              // "Edit Repond Frame Data"
extern const char* const kRequestTooLong;       // "Data Length Maximum: 7 bytes"
extern const char* const kMessageTooLong;       // "Maximum Data Length : 256 Bytes"
extern const char* const kFrameLengthTooSmall;  // "Frame Length is small too."
extern const char* const kNoRequest;
extern const char* const kMessage1First;
extern const char* const kAckTooLongModify;
extern const char* const kAckTooLongAdd;
extern const char* const kRequestLengthPrefix;  // "Request All Data Length: "
extern const char* const kEnableItems[2];
}  // namespace respond_frame_texts

// What "Input From Main Item List" collected.
struct CollectedResponse {
  int32_t ackLength = 0;
  uint8_t ack[8] = {};
  int32_t dataLength = 0;
  uint8_t data[256] = {};
};

class RespondFrameEditor : public ControlEventSink {
 public:
  // Set by the caller before the dialog runs.
  uint8_t m_EditExisting = 0;
  int32_t m_ItemIndex = 0;
  EcuSimItem m_Item{};
  // Set by Modify (1) and Add New Item (0).
  uint8_t m_ReplaceItem = 0;

  // Takes the new-item values unless an existing item is edited; shows the item.
  UiUpdate OnInitDialog();
  UiUpdate UpdateControls() const;
  // The message edits in groups of one response frame each, two groups a line.
  UiUpdate MessageView() const;

  UiUpdate OnTextChanged(int id, const std::string& text) override;
  UiUpdate OnFocusLost(int id, const std::string& text) override;
  UiUpdate OnClicked(int id, bool checked) override;
  UiUpdate OnSelectionChanged(int id, int index) override;

  // Modify and Add New Item: true when the dialog closes with OK; otherwise `update` holds the
  // refusal.
  bool OnBnClickedModify(UiUpdate* update);
  bool OnBnClickedAddNewItem(UiUpdate* update);
  UiUpdate OnBnClickedClearAll();
  // The result of "Input From Main Item List" after its OK.
  UiUpdate ApplyCollected(const CollectedResponse& collected);

 private:
  bool Check(bool modify, UiUpdate* update) const;
  UiUpdate SetMessage(int which, const std::string& text);
};

// Message bytes as the editor shows them: "%.2X " per byte, four blanks after every `group`
// bytes and "\r\n" in their place after every second group.
std::string GroupedMessageText(const uint8_t* bytes, int32_t count, int32_t group);

}  // namespace vq
