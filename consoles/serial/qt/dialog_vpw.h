// The J1850 console window, one instance per bus mode (VPW, PWM): the J1850 engine's set-up
// (header kind, IFR controls per header pattern and per header ID, header filter, ID buffer, IFR3
// buffers), the frame built bit by bit in the header-bit list and byte by byte in the edits, Send
// Frame and the keep-wake frame on its timer. The window only shows: every control event goes to
// J1850Console, and what it answers is applied here. Start, Stop and the close refusals are the
// console base's.
#pragma once

#include <QTableWidget>

#include <array>
#include <cstdint>

#include "app/qt/console_dialog.h"
#include "consoles/serial/j1850_console.h"

class QListWidget;

namespace vq {

// The one-row bit editor of the frame's first header byte: columns 1 to 8 show bits 7 to 0
// ("P P P H K Y Z Z"); a click on a cell or a column header toggles that bit and reports the new
// byte. Columns cannot be resized and there are no scroll bars.
class CListSectorLock : public QTableWidget {
  Q_OBJECT

 public:
  explicit CListSectorLock(QWidget* parent = nullptr);

  // Shows eight cell texts (bit 7 first).
  void SetCells(const std::array<std::string, 8>& cells);
  std::array<std::string, 8> Cells() const;
  // A click on column 1 to 8 (what a mouse click on its cell or header does).
  void ToggleColumn(int column);

 signals:
  void HeaderByteChanged(uint8_t value);
};

class CDialogVpw : public ConsoleDialog {
  Q_OBJECT

 public:
  CDialogVpw(ConsoleHost* host, bool pwmMode);

  J1850Console& Logic() { return *logic_; }
  CListSectorLock& HeaderBits() { return *headerBits_; }

 protected:
  QString CloseRefusalCaption() const override;

 private:
  void BuildControls();
  QWidget* BuildSetup();
  QWidget* BuildFilters();
  QWidget* BuildFrame();
  // Shows the header-bit cells, and the four lists when `lists` is set, from the logic.
  void RefreshViews(bool lists);
  QListWidget* List(int id) const;

  J1850Console* logic_;  // owned by the console base
  CListSectorLock* headerBits_ = nullptr;
};

}  // namespace vq
