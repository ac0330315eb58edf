// The simulator's three modal editors: the response-item editor ("Edit Repond Frame Data"), its
// loading from the monitor ("Load Data From ItemList") and the ECU parameter editor ("Set ECU
// Simulation Parameter"). Each is a thin window over its Qt-free logic: the caller fills the
// logic's copy, runs the dialog (RunModal) and reads the copy back after OK.
#pragma once

#include <QDialog>

#include <functional>

#include "simulator/ack_from_list.h"
#include "simulator/ecu_params_editor.h"
#include "simulator/respond_frame_editor.h"

namespace vq {

class ControlBinder;

// Runs a modal dialog: exec() unless a test installed its own runner (which may work the dialog's
// controls and then accept or reject it). Returns the dialog's result.
using ModalRunner = std::function<int(QDialog&)>;
int RunModal(QDialog& dialog);
void SetModalRunner(ModalRunner runner);  // empty: exec()

class CDialogAddAckFromList : public QDialog {
  Q_OBJECT

 public:
  explicit CDialogAddAckFromList(QWidget* parent = nullptr);
  ~CDialogAddAckFromList() override;
  AckFromList& Logic() { return logic_; }

 public slots:
  // OK: the SN range is taken, or its refusal shown with the dialog left open.
  void OnOK();

 private:
  AckFromList logic_;
  ControlBinder* binder_ = nullptr;
};

class CDialogEitRepondFrame : public QDialog {
  Q_OBJECT

 public:
  explicit CDialogEitRepondFrame(QWidget* parent = nullptr);
  ~CDialogEitRepondFrame() override;
  // The caller sets m_EditExisting, m_ItemIndex and m_Item before running the dialog and reads
  // m_Item and m_ReplaceItem after OK.
  RespondFrameEditor& Logic() { return logic_; }
  // The dialog's initialisation (new-item values, Modify's state, every control); runs once, when
  // the dialog is first shown.
  void OnInitDialog();

 public slots:
  void OnBnClickedModify();
  void OnBnClickedAddNewItem();
  void OnBnClickedClearAll();
  void OnBnClickedInputFromList();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Apply(const UiUpdate& update);

  RespondFrameEditor logic_;
  ControlBinder* binder_ = nullptr;
  bool initialised_ = false;
};

class CDialogSetEcuPara : public QDialog {
  Q_OBJECT

 public:
  explicit CDialogSetEcuPara(QWidget* parent = nullptr);
  ~CDialogSetEcuPara() override;
  // The caller sets m_Params before running the dialog and reads it after OK.
  EcuParamsEditor& Logic() { return logic_; }
  void UpdateControls();

 public slots:
  void OnBnClickedObd2Default();
  // Cancel and Esc: asks "Do you want to Exit?" first.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  EcuParamsEditor logic_;
  ControlBinder* binder_ = nullptr;
  bool shown_ = false;
};

}  // namespace vq
