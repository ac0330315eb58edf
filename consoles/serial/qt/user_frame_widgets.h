// What the serial consoles' windows build alike beyond the form helpers (app/qt/form.h): their
// button table, the Loop row, the tester-present group and the frame-check boxes.
#pragma once

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "app/console_buttons.h"
#include "app/qt/console_dialog.h"
#include "app/qt/form.h"

namespace vq {

// The button table of a serial window: Set and Run (1014), Stop (1003) and Send (1015), then the
// console's own buttons, then Exit (2).
inline std::vector<ConsoleButton> SerialWindowButtons(std::initializer_list<ConsoleButton> own = {}) {
  std::vector<ConsoleButton> buttons = {
      {console_buttons::kSetAndRun, "Set and Run", ButtonRole::kStart},
      {console_buttons::kStop, "Stop", ButtonRole::kStop},
      {console_buttons::kSend, "Send", ButtonRole::kRun},
  };
  buttons.insert(buttons.end(), own);
  buttons.push_back({2, "Exit", ButtonRole::kExit});
  return buttons;
}

// "Loop", its period edit (named after the box) and "ms" on one row from column 0.
inline void AddLoopRow(QGridLayout* grid, int row, int loopId, int periodId) {
  QWidget* owner = grid->parentWidget();
  grid->addWidget(Numbered(new QCheckBox(QStringLiteral("Loop"), owner), loopId), row, 0);
  grid->addWidget(Named(MakeDecimalEdit(periodId, 4, owner), "Loop"), row, 1);
  grid->addWidget(new QLabel(QStringLiteral("ms"), owner), row, 2);
}

// The numbers of a tester-present group's controls.
struct TesterPresentIds {
  int enable, period, data, checksum;
};

// The tester-present group of the ISO 14230 and user-mode windows, titled `title`: "Enable", the
// period (`periodLabel`) in ms, the header and data bytes (room for `dataBytes` of them), and their
// checksum.
inline QGroupBox* MakeTesterPresentGroup(QWidget* window, const char* title, const char* periodLabel,
                                         const TesterPresentIds& ids, size_t dataBytes) {
  auto* group = new QGroupBox(Utf8(title), window);
  auto* grid = new QGridLayout(group);
  grid->addWidget(Numbered(new QCheckBox(QStringLiteral("Enable"), group), ids.enable), 0, 0);
  AddLabelled(grid, 0, 1, periodLabel, MakeDecimalEdit(ids.period, 4, group));
  grid->addWidget(new QLabel(QStringLiteral("ms"), group), 0, 3);
  AddLabelled(grid, 1, 0, "Header+Data:", MakeBytesEdit(ids.data, 0, group, static_cast<int>(dataBytes)), 3);
  AddLabelled(grid, 2, 0, "CS", MakeReadOnlyEdit(ids.checksum, group));
  return group;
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
