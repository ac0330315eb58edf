/*
 * Implements the ID-table editor without a window: ShowCurrentId copies the table's entry for
 * currentId into the working copy, combo changes edit only that copy, and OK writes it to one ID
 * or to every ID from FROM to TO. The three whole-table buttons write table_ at once and leave the
 * working copy as it was. table_ refers to the console's table, so the editor must not outlive it.
 */
#include "consoles/serial/lin_id_table_editor.h"

#include <algorithm>
#include <cstdio>

#include "consoles/serial/kline_validators.h"

namespace vq {

namespace edit_id_table_texts {
const char* const kCaption = "ID TABLE Modify";
const char* const kValidId = "Valid ID : 0-63";
const char* const kEndBeforeStart = "the End ID must >= the Start ID!";
const char* const kFieldLabels[kLinIdFieldCount] = {"IDEN:", "SRP:", "LENC:", "CSM:", "AFE:", "AFP:"};
// Rows follow LinIdField order; a null marks an item a two-value field lacks.
const char* const kFieldItems[kLinIdFieldCount][4] = {
    {"0: Slave Disable", "1: Slave Enable", nullptr, nullptr},
    {"0: M Send Data ,S not Respond", "1: M olny Header ,S Respond", nullptr, nullptr},
    {"0: Free Length", "1: 2bytes", "2: 4bytes", "3: 8bytes"},
    {"0: classic checksum", "1: Enhanced checksum", nullptr, nullptr},
    {"0: AutoFrame Respond Disable", "1: AutoFrame Respond Enable", nullptr, nullptr},
    {"0", "1", "2", "3"},
};
// OnSelectionChanged accepts an index only below its field's count, so this must change with
// kFieldItems.
const int kFieldItemCounts[kLinIdFieldCount] = {2, 2, 4, 2, 2, 4};
}  // namespace edit_id_table_texts

using namespace edit_id_table_ids;
namespace texts = edit_id_table_texts;

// Relies on the combo IDs running from kIden in LinIdField order: LENC is 1026 + 2 = 1028.
int LinIdFieldComboId(LinIdField field) { return kIden + static_cast<int>(field); }

bool LinIdFieldOfCombo(int id, LinIdField& field) {
  // For any control outside 1026 to 1031, field is left untouched.
  if (id < kIden || id > kAfp) return false;
  field = static_cast<LinIdField>(id - kIden);
  return true;
}

namespace {

// FROM and TO: decimal, at most 63 (a larger number, however long, becomes 63 with the message).
const DecimalRule kIdRule{0, static_cast<uint32_t>(kLinMaxId), nullptr, texts::kValidId};

}  // namespace

LinIdTableEditor::LinIdTableEditor(LinIdTable& table) : table_(table) {}

// An ID out of range is clamped, -5 to 0 and 70 to 63, so the index ShowCurrentId and OK use stays
// within the 64 entries.
void LinIdTableEditor::SetCurrentId(int id) { currentId = std::clamp(id, 0, kLinMaxId); }

// FROM and TO start disabled because single mode is chosen; currentId is kept from SetCurrentId.
UiUpdate LinIdTableEditor::OnInitDialog() {
  fromId = 0;
  toId = 31;
  multiMode = 0;
  UiUpdate update;
  update.Enable(kFrom, false).Enable(kTo, false);
  update.Check(kSingleId, true).Check(kMultiId, false);
  update.Append(ShowCurrentId());
  return update;
}

UiUpdate LinIdTableEditor::ShowCurrentId() {
  // Reloading here drops any combo change not yet applied with OK.
  entry = table_[static_cast<size_t>(currentId)];
  UiUpdate update;
  char text[32];
  std::snprintf(text, sizeof text, "%d (0x%.2X)", currentId, static_cast<unsigned>(currentId));
  update.SetText(kCurrentId, text);
  for (const LinIdFieldLayout& layout : kLinIdFieldLayouts) {
    update.Select(LinIdFieldComboId(layout.field), LinIdFieldValue(entry, layout.field));
  }
  update.SetText(kFrom, std::to_string(fromId));
  update.SetText(kTo, std::to_string(toId));
  return update;
}

UiUpdate LinIdTableEditor::OnTextChanged(int id, const std::string& text) {
  UiUpdate update;
  if (id != kFrom && id != kTo) return update;
  const FieldValidation result = ValidateDecimal(kIdRule, text);
  (id == kFrom ? fromId : toId) = static_cast<int>(result.stored);
  // The stored value has already gone to FROM or TO; the rewritten text and the message, when
  // present, only follow it into the window.
  if (result.rewrittenText) update.SetText(id, *result.rewrittenText);
  if (result.message) update.Box(*result.message);
  return update;
}

UiUpdate LinIdTableEditor::OnClicked(int id, bool /*checked*/) {
  UiUpdate update;
  if (id == kSingleId || id == kMultiId) {
    // The clicked ID alone picks the mode; the checked flag is not used.
    multiMode = id == kMultiId ? 1 : 0;
    update.Enable(kFrom, multiMode == 1).Enable(kTo, multiMode == 1);
    update.Check(kSingleId, multiMode == 0).Check(kMultiId, multiMode == 1);
  }
  return update;
}

UiUpdate LinIdTableEditor::OnSelectionChanged(int id, int index) {
  LinIdField field;
  if (LinIdFieldOfCombo(id, field) && index >= 0 &&
      index < texts::kFieldItemCounts[static_cast<size_t>(field)]) {
    // The combo index is the field's value, as items are listed in value order.
    entry = WithLinIdField(entry, field, static_cast<uint8_t>(index));
  }
  return UiUpdate();
}

LinIdTableEditor::Result LinIdTableEditor::OnBnClickedOk() {
  Result result;
  if (multiMode == 1) {
    // A reversed range writes nothing and sets neither flag, so the console keeps its list as it
    // is.
    if (toId < fromId) {
      result.update.Box(texts::kEndBeforeStart);
      return result;
    }
    // FROM 32 and TO 35 write the same entry to IDs 32, 33, 34 and 35.
    for (int id = fromId; id <= toId; ++id) table_[static_cast<size_t>(id)] = entry;
  } else {
    table_[static_cast<size_t>(currentId)] = entry;
  }
  result.tableChanged = true;
  result.applied = true;
  return result;
}

LinIdTableEditor::Result LinIdTableEditor::OnBnClickedAllIdenOff() {
  // Only IDEN changes; applied stays false, so the console selects no row.
  for (uint8_t& e : table_) e = WithLinIdField(e, LinIdField::kIden, 0);
  Result result;
  result.tableChanged = true;
  return result;
}

LinIdTableEditor::Result LinIdTableEditor::OnBnClickedAllIdenOn() {
  for (uint8_t& e : table_) e = WithLinIdField(e, LinIdField::kIden, 1);
  Result result;
  result.tableChanged = true;
  return result;
}

LinIdTableEditor::Result LinIdTableEditor::OnBnClickedLencAsLinDefine() {
  for (size_t id = 0; id < kLinIdCount; ++id) {
    // Only LENC is reset (ID 40 gets 2, four bytes); the working copy is not reloaded, so it can
    // differ from the table until ShowCurrentId runs.
    table_[id] = WithLinIdField(table_[id], LinIdField::kLenc, LinStandardLenc(static_cast<int>(id)));
  }
  Result result;
  result.tableChanged = true;
  return result;
}

}  // namespace vq
