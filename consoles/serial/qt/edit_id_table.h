// The ID-table editor window ("ID TABLE Modify"): the current ID, one combo per entry field, single
// or range mode with FROM and TO, OK, the three whole-table buttons and Cancel. It shows what
// LinIdTableEditor answers and tells the LIN console window when the table changed.
#pragma once

#include <QDialog>

#include "consoles/serial/lin_id_table_editor.h"

namespace vq {

class CDiaglogLin;
class ControlBinder;

class CDialogEditIDTable : public QDialog {
  Q_OBJECT

 public:
  // `console` owns the editor and shows the table it edits.
  CDialogEditIDTable(LinIdTableEditor& logic, CDiaglogLin* console);
  ~CDialogEditIDTable() override;

  LinIdTableEditor& Logic() { return logic_; }
  CDiaglogLin* m_pLinConsole;

  // The working copy and the controls from the table's entry of the current ID.
  void ShowCurrentId();

  void OnBnClickedOk();
  void OnBnClickedAllIdenOff();
  void OnBnClickedAllIdenOn();
  void OnBnClickedLencAsLinDefine();

 private:
  void BuildControls();
  void ApplyResult(const LinIdTableEditor::Result& result);

  LinIdTableEditor& logic_;
  ControlBinder* binder_ = nullptr;
};

}  // namespace vq
