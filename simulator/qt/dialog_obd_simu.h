// The ECU simulator's window ("ECU - OBD Simulator"): the bus choice with its summary, the item
// list, negative responses, Config ECU, Add/Delete/double-click editing, Save/Load and the
// Start/STOP toggle, over ObdSimuLogic. Start and Stop are the console base's sequences; the
// toggle and the button text follow the worker, so a worker that ended by itself is never
// restarted by a press meant as STOP.
#pragma once

#include <memory>
#include <string>

#include "app/qt/console_dialog.h"
#include "simulator/obd_simu.h"

class QTableWidget;

namespace vq {

// Where the simulator's Save and Load get their file: a file dialog, or a script in tests.
class SimFileChooser {
 public:
  virtual ~SimFileChooser() = default;
  virtual bool ChooseSaveFile(std::string& path) = 0;  // false when cancelled
  virtual bool ChooseOpenFile(std::string& path) = 0;
};
void SetSimFileChooser(SimFileChooser* chooser);  // nullptr: the file dialogs

class CDialogObdSimu : public ConsoleDialog {
  Q_OBJECT

 public:
  explicit CDialogObdSimu(ConsoleHost* host);

  ObdSimuLogic& Logic() { return *logic_; }
  // Refills the list from the table (row n is item n).
  void ShowResponseTable();

  void UpdateDeviceStatus() override;
  void OnWorkerEnded() override;

 public slots:
  void OnBnClickedStart();
  void OnBnClickedExit() override;
  void OnBnClickedConfigEcu();
  void OnBnClickedAddReponds();
  void OnBnClickedDeleteItem();
  void OnBnClickedSaveToFile();
  void OnBnClickedLoadFromFile();
  // Double-click on a row: the editor on a copy of that item.
  void OnNMDblclkItemList(int row);

 protected:
  QString ExitRefusalCaption() const override;
  QStringList StartButtonNames() const override { return {}; }
  QStringList RunButtonNames() const override { return {}; }
  // Closing the window is the Exit command: refused while running, and asks first when the items
  // or parameters were changed.
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void SetStartText();

  ObdSimuLogic* logic_;
  QTableWidget* list_ = nullptr;
};

// The simulator's one registration line for the main dialog.
class CDialogMainA;
void RegisterSimulatorConsoles(CDialogMainA& mainDialog);

}  // namespace vq
