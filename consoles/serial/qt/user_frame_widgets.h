// Widgets the serial consoles' windows build alike: numbered read-only and hex edits, numbered
// combos from an item list, and a label that names the control beside it (its buddy, so a screen
// reader reads the label for the control).
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "app/qt/console_dialog.h"
#include "app/qt/control_ids.h"
#include "app/qt/edit_hex.h"
#include "consoles/serial/qt/kline_register_panel.h"

namespace vq {

inline QLineEdit* ReadOnlyEdit(int id, QWidget* parent) {
  auto* edit = Numbered(new QLineEdit(parent), id);
  edit->setReadOnly(true);
  return edit;
}

inline CEditHex* HexEdit(int id, int maxLength, QWidget* parent) {
  auto* edit = Numbered(new CEditHex(parent), id);
  if (maxLength > 0) edit->setMaxLength(maxLength);
  return edit;
}

// A field of up to `bytes` bytes ("%.2X " each), wide enough to show them all.
inline CEditHex* BytesHexEdit(int id, size_t bytes, QWidget* parent) {
  CEditHex* edit = HexEdit(id, 0, parent);
  edit->KeepRoomForBytes(static_cast<int>(bytes));
  return edit;
}

template <typename Items>
QComboBox* ItemsCombo(int id, const Items& items, QWidget* parent) {
  auto* combo = Numbered(new QComboBox(parent), id);
  for (const char* item : items) combo->addItem(Utf8(item));
  return combo;
}

// "0" to "<last>", the items of a bit field's combo.
inline QComboBox* DigitCombo(int id, int last, QWidget* parent) {
  auto* combo = Numbered(new QComboBox(parent), id);
  for (int value = 0; value <= last; ++value) combo->addItem(QString::number(value));
  return combo;
}

// `text` at (row, column) and `control` right of it, the label naming the control.
inline QWidget* AddLabelled(QGridLayout* grid, const char* text, QWidget* control, int row, int column,
                            int controlSpan = 1) {
  auto* label = new QLabel(Utf8(text), grid->parentWidget());
  label->setBuddy(control);
  grid->addWidget(label, row, column);
  grid->addWidget(control, row, column + 1, 1, controlSpan);
  return control;
}

// The button table of a serial window: Set and Run (1014), Stop (1003) and Send (1015), then the
// console's own buttons, then Exit (2).
inline std::vector<ConsoleButton> SerialWindowButtons(std::initializer_list<ConsoleButton> own = {}) {
  std::vector<ConsoleButton> buttons = {
      {1014, "Set and Run", ButtonRole::kStart},
      {1003, "Stop", ButtonRole::kStop},
      {1015, "Send", ButtonRole::kRun},
  };
  buttons.insert(buttons.end(), own);
  buttons.push_back({2, "Exit", ButtonRole::kExit});
  return buttons;
}

// "Loop", its period edit (named after the box) and "ms" on one row from column 0.
inline void AddLoopRow(QGridLayout* grid, int row, int loopId, int periodId) {
  QWidget* owner = grid->parentWidget();
  grid->addWidget(Numbered(new QCheckBox(QStringLiteral("Loop"), owner), loopId), row, 0);
  QLineEdit* period = KLineRegisterPanel::MakeDecimalEdit(periodId, 4, owner);
  period->setAccessibleName(QStringLiteral("Loop"));
  grid->addWidget(period, row, 1);
  grid->addWidget(new QLabel(QStringLiteral("ms"), owner), row, 2);
}

// The numbers of the frame-check boxes in one dialog.
struct FrameCheckBoxIds {
  int rxByteCheck, txByteCheck, reverseCheck, lastByteCheck, chksum, frameLength;
};

// The six frame-check boxes, one a row from row 0 over columns 0 and 1; returns the next row.
inline int AddFrameCheckBoxes(QGridLayout* grid, const FrameCheckBoxIds& ids) {
  QWidget* owner = grid->parentWidget();
  const std::pair<int, const char*> boxes[] = {{ids.rxByteCheck, "RX. enable each byte check "},
                                               {ids.txByteCheck, "TX. enable each byte check "},
                                               {ids.reverseCheck, "Use the reverse value in check"},
                                               {ids.lastByteCheck, "last byte also requires check"},
                                               {ids.chksum, "CHKSUM"},
                                               {ids.frameLength, "Enable Frame Length"}};
  int row = 0;
  for (const auto& box : boxes) grid->addWidget(Numbered(new QCheckBox(Utf8(box.second), owner), box.first), row++, 0, 1, 2);
  return row;
}

}  // namespace vq
