// The ISO 15765 console window: the CAN panel, the single frame of CTXB0, the transport settings,
// the two flow-control frames, the First Frame with its long buffer, the tester-present frame and
// the Start/Stop buttons. The window only shows: every control event goes to Iso15765Console, and
// what it answers is applied here. Start, Stop and the close refusals are the console base's.
#pragma once

#include "app/qt/console_dialog.h"
#include "consoles/can/iso15765_console.h"

namespace vq {

class CanRegisterPanel;
class ControlBinder;
class QtConsoleTimers;

class CDialog15765 : public ConsoleDialog, private ControlEventSink {
  Q_OBJECT

 public:
  explicit CDialog15765(CDialogMainA* mainDialog);
  ~CDialog15765() override;

  Iso15765Console& Logic() { return logic_; }
  QtConsoleTimers& Timers() { return *timers_; }
  ControlBinder& Binder() { return *binder_; }

  void LoadDefaultSettings(int kind);
  void UpdateControls();
  void OnBnClickedSend();
  void OnBnClickedSendMultiFrame();
  void OnBnClickedStartWakeMsg();
  void OnTimer(int id);

 public slots:
  // Start also drops a long transfer a failed run left pending.
  void OnBnClickedSetAndRun() override;

 protected:
  bool DownloadRegisters() override;
  StartCommandBytes StartCommand() const override;
  ThreadProc WorkerProc() const override;
  EngineReset ResetKind() const override { return EngineReset::kNone; }
  QString NotConnectedCaption() const override;
  void ShowDownloadError() override;
  bool ReportsFailedStartPacket() const override { return true; }
  QStringList RunButtonNames() const override;
  void OnRunStarting() override;
  void StopConsoleTimers() override;

 private:
  // The binder's sink: the logic's answer, with the identifier edits' limits set before the
  // texts are applied (an 8-digit identifier must not be cut to a 3-character limit).
  UiUpdate OnTextChanged(int id, const std::string& text) override;
  UiUpdate OnFocusLost(int id, const std::string& text) override;
  UiUpdate OnClicked(int id, bool checked) override;
  UiUpdate OnSelectionChanged(int id, int index) override;
  UiUpdate WithLimits(UiUpdate update);
  void Apply(const UiUpdate& update);
  void BuildControls();

  QtConsoleTimers* timers_;  // before logic_: the logic runs its timer through it
  Iso15765Console logic_;
  CanRegisterPanel* panel_ = nullptr;
  ControlBinder* binder_ = nullptr;
};

}  // namespace vq
