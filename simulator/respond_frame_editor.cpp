/*
 * Edits one EcuSimItem copy in response to control events and answers each event with a UiUpdate
 * listing the control changes the window must apply. Text edits parse hex into the item's byte
 * arrays and cut input to the editor's limits. The shown text is rewritten only where it must
 * change. The message edits are laid out in frame-sized groups whose width depends on both the
 * frame length and the ACK length, so a change to either lays them out again. Modify and Add New
 * Item share one check and differ only in the refusal text and in m_ReplaceItem. OnInitDialog runs
 * first, because it fills a fresh item's values when no existing item is edited.
 */
#include "simulator/respond_frame_editor.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/hex_text.h"

namespace vq {

using namespace respond_frame_ids;

namespace respond_frame_texts {
const char* const kCaption = "Edit Repond Frame Data";
const char* const kRequestTooLong = "Data Length Maximum: 7 bytes";
const char* const kMessageTooLong = "Maximum Data Length : 256 Bytes";
const char* const kFrameLengthTooSmall = "Frame Length is small too.";
const char* const kNoRequest = "fails to meet regulations:\n The Request Frame Must Be Set";
const char* const kMessage1First = "fails to meet regulations:\n the Message 1 must be set First!";
const char* const kAckTooLongModify =
    "fails to meet regulations:\n when set Message1 or Message2,\nThe Maximum data Length is 3 in "
    "ACK.SID/PID/DATA.";
const char* const kAckTooLongAdd =
    "ails to meet regulations:\n when set Message1 or Message2,\nThe Maximum data Length is 3 in "
    "ACK.SID/PID/DATA.";
const char* const kRequestLengthPrefix = "Request All Data Length: ";
const char* const kEnableItems[2] = {"Enable", "Disable"};
}  // namespace respond_frame_texts

namespace {

// A stored length as the number of bytes its field really holds.
size_t Held(int32_t length, size_t field) {
  // Clamps to 0..field, so a negative or oversized stored length never reads past the array; e.g.
  // Held(300, 256) is 256 and Held(-1, 8) is 0.
  return static_cast<size_t>(std::clamp<int64_t>(length, 0, static_cast<int64_t>(field)));
}

// The edit's bytes by the hex input rule (blanks and line breaks dropped, two digits a byte).
std::vector<uint8_t> EditBytes(const std::string& text) {
  std::string copy = text;
  return HexTextToBytes(copy);
}

}  // namespace

std::string GroupedMessageText(const uint8_t* bytes, int32_t count, int32_t group) {
  std::string text;
  // Four bytes hold the two hex digits, the blank and the terminating NUL.
  char hex[4];
  for (int32_t i = 0; i < count; ++i) {
    std::snprintf(hex, sizeof hex, "%.2X ", bytes[i]);
    text += hex;
    // Example with group 4: four blanks follow byte 4 and a line break follows byte 8, so each
    // line shows two frames. A group of 0 or less adds no separators.
    if (group > 0 && (i + 1) % group == 0) text += ((i + 1) % (2 * group) == 0) ? "\r\n" : "    ";
  }
  return text;
}

UiUpdate RespondFrameEditor::OnInitDialog() {
  // An existing item is shown exactly as the caller passed it in; only a new item is reset.
  if (!m_EditExisting) SetNewItemValues(m_Item);
  UiUpdate update;
  // Modify is enabled only when an existing item is edited, so Add New Item is the only way to
  // accept a new one.
  update.Enable(kModify, m_EditExisting != 0);
  return update.Append(UpdateControls());
}

UiUpdate RespondFrameEditor::UpdateControls() const {
  UiUpdate update;
  // Combo index 0 is Enable and index 1 is Disable, in the order of kEnableItems.
  update.Select(kEnable, m_Item.enable ? 0 : 1);
  update.Select(kMessageCount, m_Item.messageCount);
  // Frame lengths 1 to 8 sit at combo indexes 0 to 7; OnSelectionChanged adds the 1 back.
  update.Select(kFrameLength, m_Item.frameLength - 1);
  for (int bit = 0; bit < kEcuSimBusCount; ++bit) {
    update.Check(kProtocols[bit], (m_Item.protocolBits >> bit) & 1);
  }
  update.SetText(kNote, ItemNote(m_Item));
  update.SetText(kRequestLength,
                 respond_frame_texts::kRequestLengthPrefix + std::to_string(m_Item.requestLength));
  update.SetText(kRequest, BytesToHexText(m_Item.request, Held(m_Item.requestLength, sizeof m_Item.request)));
  update.SetText(kAck, BytesToHexText(m_Item.ack, Held(m_Item.ackLength, sizeof m_Item.ack)));
  return update.Append(MessageView());
}

UiUpdate RespondFrameEditor::MessageView() const {
  UiUpdate update;
  // Each frame's data bytes minus the ACK bytes that open it give the message bytes per frame:
  // frame length 7 with a 3-byte ACK shows groups of 4. With no room left, the message edits are
  // not touched and keep their previous text.
  const int32_t group = m_Item.frameLength - m_Item.ackLength;
  if (group <= 0) return update;
  update.SetText(kMessage1Length, std::to_string(m_Item.message1Length));
  update.SetText(kMessage1, GroupedMessageText(m_Item.message1,
                                               static_cast<int32_t>(Held(m_Item.message1Length, 256)), group));
  update.SetText(kMessage2Length, std::to_string(m_Item.message2Length));
  update.SetText(kMessage2, GroupedMessageText(m_Item.message2,
                                               static_cast<int32_t>(Held(m_Item.message2Length, 256)), group));
  return update;
}

UiUpdate RespondFrameEditor::SetMessage(int which, const std::string& text) {
  UiUpdate update;
  std::vector<uint8_t> bytes = EditBytes(text);
  uint8_t* target = which == 1 ? m_Item.message1 : m_Item.message2;
  int32_t& length = which == 1 ? m_Item.message1Length : m_Item.message2Length;
  // Input beyond 256 bytes is dropped and MessageView rewrites the edit with the kept bytes, so
  // the edit and the item agree; within the limit the typed text is left as it is.
  const bool tooLong = bytes.size() > kEcuSimMaxMessage;
  if (tooLong) bytes.resize(kEcuSimMaxMessage);
  std::copy(bytes.begin(), bytes.end(), target);
  length = static_cast<int32_t>(bytes.size());
  if (tooLong) update.Append(MessageView());
  update.SetText(which == 1 ? kMessage1Length : kMessage2Length, std::to_string(length));
  // The count follows the lengths on every edit, so clearing Message 1 while Message 2 still holds
  // bytes gives 0.
  m_Item.messageCount = MessageCountFor(m_Item.message1Length, m_Item.message2Length);
  update.Select(kMessageCount, m_Item.messageCount);
  if (tooLong) update.Box(respond_frame_texts::kMessageTooLong);
  return update;
}

UiUpdate RespondFrameEditor::OnTextChanged(int id, const std::string& text) {
  UiUpdate update;
  switch (id) {
    case kRequest:
    case kAck: {
      std::vector<uint8_t> bytes = EditBytes(text);
      // Request and ACK share the 7-byte limit. The edit text is replaced only when input was cut,
      // so ordinary typing keeps the user's spacing.
      const bool tooLong = bytes.size() > kEcuSimMaxRequest;
      if (tooLong) bytes.resize(kEcuSimMaxRequest);
      uint8_t* target = id == kRequest ? m_Item.request : m_Item.ack;
      std::copy(bytes.begin(), bytes.end(), target);
      const int32_t length = static_cast<int32_t>(bytes.size());
      if (tooLong) update.SetText(id, BytesToHexText(bytes.data(), bytes.size()));
      if (id == kRequest) {
        m_Item.requestLength = length;
        update.SetText(kRequestLength, respond_frame_texts::kRequestLengthPrefix + std::to_string(length));
      } else {
        m_Item.ackLength = length;
        // A new ACK length changes the message group width, so the message edits are laid out
        // again.
        update.Append(MessageView());
      }
      if (tooLong) update.Box(respond_frame_texts::kRequestTooLong);
      return update;
    }
    case kMessage1:
      return SetMessage(1, text);
    case kMessage2:
      return SetMessage(2, text);
    case kNote:
      SetItemNote(m_Item, text);
      return update;
    default:
      return update;
  }
}

UiUpdate RespondFrameEditor::OnFocusLost(int id, const std::string&) {
  UiUpdate update;
  if (id == kRequest) {
    // Leaving an edit replaces its text with the stored bytes in hex, which tidies whatever layout
    // was typed.
    update.SetText(kRequest, BytesToHexText(m_Item.request, Held(m_Item.requestLength, sizeof m_Item.request)));
  } else if (id == kAck) {
    update.SetText(kAck, BytesToHexText(m_Item.ack, Held(m_Item.ackLength, sizeof m_Item.ack)));
    update.Append(MessageView());
  } else if (id == kMessage1 || id == kMessage2) {
    update.Append(MessageView());
  }
  return update;
}

UiUpdate RespondFrameEditor::OnClicked(int id, bool checked) {
  // Ids that match no protocol box leave protocolBits unchanged. The empty update suffices because
  // the check box already shows its own state.
  for (int bit = 0; bit < kEcuSimBusCount; ++bit) {
    if (id != kProtocols[bit]) continue;
    if (checked) {
      m_Item.protocolBits |= 1 << bit;
    } else {
      m_Item.protocolBits &= ~(1 << bit);
    }
  }
  return UiUpdate();
}

UiUpdate RespondFrameEditor::OnSelectionChanged(int id, int index) {
  UiUpdate update;
  // Index -1 (no selection) is ignored by both combos.
  if (id == kFrameLength && index >= 0) {
    m_Item.frameLength = index + 1;
    update.Append(MessageView());
    // The shorter frame length is still stored and the box only warns; MessageView then leaves the
    // message edits untouched while the frame has no room beyond the ACK.
    if (m_Item.frameLength < m_Item.ackLength) update.Box(respond_frame_texts::kFrameLengthTooSmall);
  } else if (id == kEnable && index >= 0) {
    m_Item.enable = index == 0 ? 1 : 0;
  }
  return update;
}

bool RespondFrameEditor::Check(bool modify, UiUpdate* update) const {
  const char* refusal = nullptr;
  // The tests run in order and the first failure gives the single refusal shown. update is
  // dereferenced only on a refusal, so it must be non-null whenever the item can fail.
  if (m_Item.requestLength == 0) {
    refusal = respond_frame_texts::kNoRequest;
  } else if (m_Item.message1Length == 0 && m_Item.message2Length != 0) {
    refusal = respond_frame_texts::kMessage1First;
  } else if (m_Item.messageCount != 0 && m_Item.ackLength >= 4) {
    refusal = modify ? respond_frame_texts::kAckTooLongModify : respond_frame_texts::kAckTooLongAdd;
  }
  if (refusal) update->Box(refusal);
  return refusal == nullptr;
}

bool RespondFrameEditor::OnBnClickedModify(UiUpdate* update) {
  if (!Check(true, update)) return false;
  // m_ReplaceItem is written only on success, so a refused click leaves the caller's value in
  // place.
  m_ReplaceItem = 1;
  return true;
}

bool RespondFrameEditor::OnBnClickedAddNewItem(UiUpdate* update) {
  if (!Check(false, update)) return false;
  m_ReplaceItem = 0;
  return true;
}

UiUpdate RespondFrameEditor::OnBnClickedClearAll() {
  // The reset item then refreshes every control, message edits included.
  SetNewItemValues(m_Item);
  return UpdateControls();
}

UiUpdate RespondFrameEditor::ApplyCollected(const CollectedResponse& collected) {
  // Lengths are clamped to the arrays, but both arrays are copied whole, so bytes beyond the
  // collected lengths come along too. Message 2 is left as it was and still counts toward the
  // message count.
  m_Item.ackLength = std::clamp<int32_t>(collected.ackLength, 0, sizeof m_Item.ack);
  std::memcpy(m_Item.ack, collected.ack, sizeof m_Item.ack);
  m_Item.message1Length = std::clamp<int32_t>(collected.dataLength, 0, kEcuSimMaxMessage);
  std::memcpy(m_Item.message1, collected.data, sizeof m_Item.message1);
  m_Item.messageCount = MessageCountFor(m_Item.message1Length, m_Item.message2Length);
  UiUpdate update;
  // ackLength was clamped to 0..8 above, so this read stays inside ack.
  update.SetText(kAck, BytesToHexText(m_Item.ack, static_cast<size_t>(m_Item.ackLength)));
  update.Append(MessageView());
  update.Select(kMessageCount, m_Item.messageCount);
  return update;
}

}  // namespace vq
