// The LIN console window: the register panel in LIN mode with the LAB box, the four automatic
// response buffers with their SET buttons, the ID table's list, the eight slave response rows, the
// master frame and the Start/Stop/Send buttons. The window only shows: every control event goes to
// LinConsole and what it answers is applied here. The ID-table editor is opened from the "Modify
// ID Table" button or the list; it edits the console's table and refreshes this window's list.
#pragma once

#include <memory>

#include "app/qt/console_dialog.h"
#include "consoles/serial/lin_console.h"

class QTableWidget;

namespace vq {

class CDialogEditIDTable;
class KLineRegisterPanel;

class CDiaglogLin : public ConsoleDialog {
  Q_OBJECT

 public:
  explicit CDiaglogLin(ConsoleHost* host);
  ~CDiaglogLin() override;

  LinConsole& Logic() { return *logic_; }
  QTableWidget* IdList() const { return idList_; }
  // The editor once it has been opened, else nullptr.
  CDialogEditIDTable* IdTableEditor() const { return editor_.get(); }

  // Refills the list from the table.
  void FillIdTableList();
  // Selects the row of `id` and scrolls it into view.
  void SelectIdRow(int id);
  // The table changed in the editor: the master frame follows it.
  void OnIdTableChanged();

  // "Modify ID Table": the editor on ID 0.
  void OnBnClickedModifyIdTable();
  // A double-click on a row opens the editor on its ID, refused while running.
  void OnNMDblclkIdTable(int row);
  // A click on a row retargets the editor while it is shown.
  void OnNMClickIdTable(int row);

 protected:
  // The editor closes with its console.
  void hideEvent(QHideEvent* event) override;

 private:
  void BuildControls();
  void OpenIdTableEditor(int id);

  LinConsole* logic_;  // owned by the console base
  KLineRegisterPanel* panel_ = nullptr;
  QTableWidget* idList_ = nullptr;
  // A window of its own, not a child of this one: its controls 1011 to 1015 share numbers with
  // this window's, and every lookup by number stays within one window.
  std::unique_ptr<CDialogEditIDTable> editor_;
};

}  // namespace vq
