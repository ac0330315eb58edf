// What every window's form is built from: numbered fields (hex, decimal, read-only), combo boxes
// and buttons, a label beside its field, and the names assistive technology announces them by.
// Every control carries its number as objectName (Numbered), so the logic and the binder find it.
//
// Naming: a window calls NameFieldsByLabels once its controls stand (a console window does in
// ConsoleDialog::AttachLogic), and every field is then announced by its label: the label
// AddLabelled puts beside it (its buddy), else the label before it in its row or above it over a
// column, else its group's title. A value display (a numbered label the program writes) is
// announced by its value and labelled by the caption before it.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <initializer_list>

#include "app/qt/control_ids.h"
#include "app/qt/edit_hex.h"

class QGridLayout;
class QWidget;

namespace vq {

// ---- Fields ----------------------------------------------------------------------------------

// A hex edit of at most `maxLength` characters (0: no limit). With `maxWidth` it is at most that
// many pixels wide, yet never narrower than its longest text.
CEditHex* MakeHexEdit(int id, int maxLength, QWidget* parent, int maxWidth = 0);
// A hex edit that shows bytes ("%.2X " each), with room for its longest text: `maxLength`
// characters, or without a limit `roomBytes` bytes (CEditHex::KeepRoomForBytes).
CEditHex* MakeBytesEdit(int id, int maxLength, QWidget* parent, int roomBytes = 0);
// An edit that takes decimal digits only, of at most `maxLength` characters (0: no limit) and
// `maxWidth` pixels (0: as laid out).
QLineEdit* MakeDecimalEdit(int id, int maxLength, QWidget* parent, int maxWidth = 0);
// A field the program writes and the user only reads (a DLC, a checksum, an identifier a console
// works out), at most `maxWidth` pixels wide (0: as laid out).
QLineEdit* MakeReadOnlyEdit(int id, QWidget* parent, int maxWidth = 0);
// A read-only field shown disabled, for values that mean nothing until the console runs.
QLineEdit* MakeDisabledEdit(int id, QWidget* parent);

// A combo box with the texts of `items` (UTF-8), in order.
template <typename Items>
QComboBox* MakeCombo(int id, const Items& items, QWidget* parent) {
  auto* combo = Numbered(new QComboBox(parent), id);
  for (const char* item : items) combo->addItem(Utf8(item));
  return combo;
}
inline QComboBox* MakeCombo(int id, std::initializer_list<const char*> items, QWidget* parent) {
  return MakeCombo<std::initializer_list<const char*>>(id, items, parent);
}
// A combo box of the numbers "0" to `count - 1` (a bit field's values).
QComboBox* MakeNumberCombo(int id, int count, QWidget* parent);

// A push button that Return in an edit never presses (no auto default).
QPushButton* MakeButton(int id, const char* text, QWidget* parent);

// ---- Labels and names --------------------------------------------------------------------------

// What a field placed by AddLabelled is announced by.
enum class FieldName {
  kFromLabel,  // its label's text as NameFieldsByLabels works it out: no colon ("Data:" names "Data")
  kAsLabel,    // its label's text as shown, colon and all ("Data:"), unless the field has a name
};

// `label` at (row, column) of `grid` and `field` right of it over `span` columns; the label is the
// field's buddy (assistive technology relates the two) and names it as `name` says.
void PlaceLabelled(QGridLayout* grid, int row, int column, const char* label, QWidget* field, FieldName name, int span);

template <typename W>
W* AddLabelled(QGridLayout* grid, int row, int column, const char* label, W* field, FieldName name, int span = 1) {
  PlaceLabelled(grid, row, column, label, field, name, span);
  return field;
}
template <typename W>
W* AddLabelled(QGridLayout* grid, int row, int column, const char* label, W* field, int span = 1) {
  return AddLabelled(grid, row, column, label, field, FieldName::kFromLabel, span);
}

// `field` with a name of its own, for a label that more than one field of the window has ("ID:"
// in two groups) or a field without a label.
template <typename W>
W* Named(W* field, const QString& name) {
  field->setAccessibleName(name);
  return field;
}
template <typename W>
W* Named(W* field, const char* name) {
  return Named(field, Utf8(name));
}

// Gives every field under `root` (line edit, multi-line edit, combo box, spin box) that has no
// accessible name of its own the text of its label: a label whose buddy it is, else the label
// (or check box) right before it in its layout's row, else the label above it in a grid; the label
// is made its buddy. A field without any label is named by its group's title; a name set by hand
// is kept as it is. Worked-out names that would be shared within `root` (with each other or with
// a hand-set one) get their group's title added, then their number. Idempotent: running it again
// gives the same names.
// A value display (a numbered label: the program writes its text) keeps its text as its name, so
// assistive technology reads the value; its caption (the label before it in its layout's row, or
// above it in a grid) becomes its buddy, relating the two. Buttons are left alone: a button's text
// is its name, and one pinned by hand would go stale when the caption changes.
// Assistive technology reads controls in the order they stand among their parent's children: a
// label that names a field beside it (its buddy, set here or before) and stands after it is moved
// right before it.
void NameFieldsByLabels(QWidget* root);

}  // namespace vq
