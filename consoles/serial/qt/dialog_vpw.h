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

class ControlBinder;
class QtConsoleTimers;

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

// The window is the control binder's sink: each event goes to the logic, and the header-bit list
// is shown again from it before the answer is applied.
class CDialogVpw : public ConsoleDialog, private ControlEventSink {
  Q_OBJECT

 public:
  CDialogVpw(CDialogMainA* mainDialog, bool pwmMode);
  ~CDialogVpw() override;

  J1850Console& Logic() { return logic_; }
  QtConsoleTimers& Timers() { return *timers_; }
  ControlBinder& Binder() { return *binder_; }
  CListSectorLock& HeaderBits() { return *headerBits_; }

  // Operations of the window (the register download is Logic().WriteJ1850Registers()).
  void LoadDefaultSettings(int setting);
  void UpdateControls();
  void OnBnClickedSendFrame();
  void OnBnClickedStartWakeMsg();
  void OnTimer(int id);

  // The keep-wake button is enabled while a worker runs.
  void UpdateDeviceStatus() override;

 protected:
  bool DownloadRegisters() override;
  StartCommandBytes StartCommand() const override;
  ThreadProc WorkerProc() const override;
  EngineReset ResetKind() const override { return EngineReset::kJ1850Engine; }
  QString NotConnectedCaption() const override;
  void ShowDownloadError() override;
  QString CloseRefusalCaption() const override;
  void StopConsoleTimers() override;

 private:
  UiUpdate OnTextChanged(int id, const std::string& text) override;
  UiUpdate OnFocusLost(int id, const std::string& text) override;
  UiUpdate OnClicked(int id, bool checked) override;
  UiUpdate OnSelectionChanged(int id, int index) override;

  void BuildControls();
  QWidget* BuildSetup();
  QWidget* BuildFilters();
  QWidget* BuildFrame();
  // Shows the lists and the header bits from the logic, then applies an update.
  void Apply(const UiUpdate& update);
  void RefreshHeaderBits();
  void RefreshLists();
  QListWidget* List(int id) const;

  QtConsoleTimers* timers_;  // before logic_: the logic runs its timer through it
  J1850Console logic_;
  CListSectorLock* headerBits_ = nullptr;
  ControlBinder* binder_ = nullptr;
};

}  // namespace vq
