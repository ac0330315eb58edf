// The ID-table editor's logic, without a window: the six fields of one entry in a working copy,
// applied by OK to the current ID or to a range of IDs, and three operations on the whole table
// that apply at once. It edits the LIN console's table in place; after every change
// (Result::tableChanged) the console refreshes its list and its master frame (ID_LEN, data, CS,
// the data edit's enabling), and after OK it also selects the current ID's row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/console_ui.h"
#include "consoles/serial/lin_id_table.h"

namespace vq {

namespace edit_id_table_ids {
constexpr int kCurrentId = 1217;
constexpr int kIden = 1026;  // the six field combos, 1026 to 1031 in LinIdField order
constexpr int kSrp = 1027;
constexpr int kLenc = 1028;
constexpr int kCsm = 1029;
constexpr int kAfe = 1030;
constexpr int kAfp = 1031;
constexpr int kSingleId = 1008;
constexpr int kMultiId = 1009;
constexpr int kFrom = 1011;
constexpr int kTo = 1012;
constexpr int kAllIdenOff = 1013;
constexpr int kAllIdenOn = 1014;
constexpr int kLencAsLinDefine = 1015;
constexpr int kOk = 1;
constexpr int kCancel = 2;
}  // namespace edit_id_table_ids

namespace edit_id_table_texts {
extern const char* const kCaption;       // "ID TABLE Modify"
extern const char* const kValidId;       // "Valid ID : 0-63"
extern const char* const kEndBeforeStart;  // "the End ID must >= the Start ID!"
// The items of the six field combos (index = value), and their counts.
extern const char* const kFieldLabels[kLinIdFieldCount];
extern const char* const kFieldItems[kLinIdFieldCount][4];
extern const int kFieldItemCounts[kLinIdFieldCount];
}  // namespace edit_id_table_texts

// The combo of a field, and the field of a combo (nothing for another control).
int LinIdFieldComboId(LinIdField field);
bool LinIdFieldOfCombo(int id, LinIdField& field);

class LinIdTableEditor : public ControlEventSink {
 public:
  explicit LinIdTableEditor(LinIdTable& table);

  struct Result {
    UiUpdate update;            // for the editor's window
    bool tableChanged = false;  // the console refills its list and follows it in its master frame
    bool applied = false;       // OK wrote the working copy: the console also selects the
                                // current ID's row
  };

  // ---- State ----------------------------------------------------------------------------
  uint8_t entry = 0;  // the working copy the combos change
  int currentId = 0;
  int fromId = 0;
  int toId = 31;
  int multiMode = 0;  // 0 one ID, 1 the range FROM..TO

  const LinIdTable& Table() const { return table_; }

  // The console opens or retargets the editor on `id` (0 to 63).
  void SetCurrentId(int id);
  // The window's creation: FROM 0, TO 31, single mode, then ShowCurrentId.
  UiUpdate OnInitDialog();
  // The working copy from the table, "48 (0x30)", the combos, FROM and TO.
  UiUpdate ShowCurrentId();

  UiUpdate OnTextChanged(int id, const std::string& text) override;
  UiUpdate OnFocusLost(int, const std::string&) override { return UiUpdate(); }
  UiUpdate OnClicked(int id, bool checked) override;
  UiUpdate OnSelectionChanged(int id, int index) override;

  Result OnBnClickedOk();
  Result OnBnClickedAllIdenOff();
  Result OnBnClickedAllIdenOn();
  Result OnBnClickedLencAsLinDefine();

 private:
  LinIdTable& table_;
};

}  // namespace vq
