// The logic analyser's window: Run/Stop of the board's logic mode, the edge count shown (blinking
// while a capture runs) by the window's own 250 ms timer, the baud and data format the decoder
// uses, the time scale, the waveform view with its scroll bar and time ruler, and Save/Load of
// .klg files. It is modal and writes nothing into the trace ring. Every choice and file goes to
// LogicAnalyser; the window only shows what it answers.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

#include "app/qt/console_dialog.h"
#include "logic/logic_analyser.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QScrollBar;
class QTimer;

namespace vq {

class ControlBinder;
class CViewLogicWave;

// The chooser Save and Load use; nullptr restores the file dialogs.
void SetKlgFileChooser(KlgFileChooser* chooser);
KlgFileChooser& GetKlgFileChooser();

class CDialogLogic : public ConsoleDialog {
  Q_OBJECT

 public:
  explicit CDialogLogic(ConsoleHost* host);
  ~CDialogLogic() override;

  LogicAnalyser& Analyser() { return *analyser_; }
  CViewLogicWave* View() const { return view_; }

  // Each opening: the default time scale, baud and data format; the last capture stays.
  void OnInitDialog();
  void OnBnClickedSetAndRun() override;
  void OnBnClickedStop() override;
  void OnTimer();
  void OnBnClickedSaveToFile();
  void OnBnClickedLoadFromFile();
  void OnVScroll(int position);
  void UpdateScrollRange();
  bool TimerActive() const;

 protected:
  QString ExitRefusalCaption() const override;
  QString CloseRefusalCaption() const override;
  QStringList StartButtonNames() const override { return {QString::number(logic_ids::kRun)}; }
  QStringList RunButtonNames() const override { return {QString::number(logic_ids::kStop)}; }

  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  class ChoiceSink;

  void BuildControls();
  void ShowChoices();
  void RepaintView();
  // After a choice went to the analyser: the view (and for a new time scale the scroll range).
  void OnChoiceChanged(int id);

  std::unique_ptr<LogicAnalyser> analyser_;  // 4 MB of stamps: kept off the stack
  CViewLogicWave* view_ = nullptr;
  QScrollBar* scrollBar_ = nullptr;
  std::unique_ptr<ChoiceSink> sink_;
  ControlBinder* binder_ = nullptr;
  QLabel* triggerCount_ = nullptr;
  QTimer* timer_ = nullptr;
  bool settingControls_ = false;
};

}  // namespace vq
