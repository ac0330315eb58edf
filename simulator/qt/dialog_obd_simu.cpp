/*
 * Builds the simulator window and routes each button, double-click and close to ObdSimuLogic,
 * refilling the twelve-column list from the logic's Rows after each change that went through. Save
 * and Load get their path from a replaceable SimFileChooser, which falls back to a Qt file dialog.
 * The Start button picks between the console base's Stop and set-and-run sequences by reading
 * g_ProtocolRunning and its own caption. UpdateDeviceStatus then disables the editing and file
 * controls while the worker runs. Editors run through RunModal on copies of the shared parameters
 * or item, and only accepted results reach the logic.
 */
#include "simulator/qt/dialog_obd_simu.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "app/console_table.h"
#include "app/qt/control_ids.h"
#include "app/qt/form.h"
#include "app/qt/main_dialog.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/message_box.h"
#include "simulator/qt/sim_editors.h"

namespace vq {

using namespace obd_simu_ids;

namespace {

// The default chooser, used whenever no other chooser is installed.
class DialogSimFileChooser : public SimFileChooser {
 public:
  bool ChooseSaveFile(std::string& path) override { return Choose(QFileDialog::AcceptSave, path); }
  bool ChooseOpenFile(std::string& path) override { return Choose(QFileDialog::AcceptOpen, path); }

 private:
  // Save accepts any name and Open only an existing file. The filter and the preselected "*.sim"
  // pattern steer the choice. `path` is written only when a file was accepted; a cancel or an
  // empty selection returns false and leaves it as it was.
  static bool Choose(QFileDialog::AcceptMode mode, std::string& path) {
    QFileDialog dialog;
    dialog.setAcceptMode(mode);
    dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(Utf8(obd_simu_texts::kFileType));
    dialog.selectFile(QStringLiteral("*.sim"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    path = dialog.selectedFiles().front().toStdString();
    return true;
  }
};

// The installed chooser lives in a function-local static, so it exists before its first use. It is
// only pointed to, not owned.
SimFileChooser*& ChooserSlot() {
  static SimFileChooser* chooser = nullptr;
  return chooser;
}

// Returns the installed chooser when there is one; otherwise it returns the file-dialog chooser,
// built on the first call.
SimFileChooser& Chooser() {
  static DialogSimFileChooser dialogs;
  return ChooserSlot() ? *ChooserSlot() : dialogs;
}

}  // namespace

// Only the pointer is stored, so the caller keeps ownership and the chooser must outlive every
// Save or Load that uses it.
void SetSimFileChooser(SimFileChooser* chooser) { ChooserSlot() = chooser; }

// The controls are built before AttachLogic. The list is filled last, from whatever table the
// logic holds at that point.
CDialogObdSimu::CDialogObdSimu(ConsoleHost* host)
    : ConsoleDialog(host, ConsoleEntryFor(ConsoleId::kObdSimu).captions),
      logic_(Adopt(std::make_unique<ObdSimuLogic>(Timers()))) {
  setWindowTitle(Utf8(obd_simu_texts::kCaption));
  BuildControls();
  AttachLogic();
  ShowResponseTable();
}

void CDialogObdSimu::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  AddLabelled(top, 0, 0, "Select ECU Physical BUS:", MakeCombo(kBus, kEcuSimBusTexts, this), FieldName::kAsLabel);

  QFont bold(QStringLiteral("Arial"));
  bold.setPixelSize(20);
  bold.setBold(true);
  // Controls are looked up later by their id as a string (findChild, EnableControl), so each
  // control made here carries its number.
  auto* status = Numbered(new QLabel(QStringLiteral("Stop"), this), kStatus);
  status->setFont(bold);
  status->setStyleSheet(QStringLiteral("color: #FF0000; background: #FFFFFF;"));
  // Value displays without a caption on screen: announced by what they show, described by what
  // they are.
  status->setAccessibleDescription(QStringLiteral("Status"));
  top->addWidget(status, 0, 2);
  auto* summary = Numbered(new QLabel(this), kSummary);
  summary->setFont(bold);
  summary->setStyleSheet(QStringLiteral("color: #0000FF; background: #FFFFFF;"));
  summary->setAccessibleDescription(QStringLiteral("Summary"));
  top->addWidget(summary, 1, 0, 1, 3);
  auto* negative = Numbered(new QCheckBox(QStringLiteral("Enable Negative Respond"), this), kNegativeRespond);
  top->addWidget(negative, 2, 0);
  top->addWidget(new QLabel(Utf8(obd_simu_texts::kNegativeLabel), this), 2, 1, 1, 2);
  layout->addLayout(top);

  auto* buttons = new QHBoxLayout;
  // Ids, captions and slots of the button row: the buttons appear left to right in this order and
  // each click calls its slot.
  const struct {
    int id;
    const char* text;
    void (CDialogObdSimu::*slot)();
  } kButtons[] = {
      {kStart, "Start", &CDialogObdSimu::OnBnClickedStart},
      {kConfigEcu, "Config ECU", &CDialogObdSimu::OnBnClickedConfigEcu},
      {kAddReponds, "Add Reponds", &CDialogObdSimu::OnBnClickedAddReponds},
      {kDeleteItem, "Delete Item", &CDialogObdSimu::OnBnClickedDeleteItem},
      {kSaveToFile, "Save to File", &CDialogObdSimu::OnBnClickedSaveToFile},
      {kLoadFromFile, "Load From File", &CDialogObdSimu::OnBnClickedLoadFromFile},
      {kExit, "Exit", &CDialogObdSimu::OnBnClickedExit},
  };
  for (const auto& b : kButtons) {
    QPushButton* button = MakeButton(b.id, b.text, this);
    buttons->addWidget(button);
    connect(button, &QPushButton::clicked, this, b.slot);
  }
  layout->addLayout(buttons);

  auto* listGroup = new QGroupBox(Utf8(obd_simu_texts::kListHeading), this);
  auto* listLayout = new QVBoxLayout(listGroup);
  // Twelve columns, one per cell of EcuSimItemRow.
  list_ = Numbered(new QTableWidget(0, 12, listGroup), kItemList);
  list_->setAccessibleName(listGroup->title());
  QStringList headings;
  for (int c = 0; c < 12; ++c) headings << Utf8(obd_simu_texts::kColumnHeadings[c]);
  list_->setHorizontalHeaderLabels(headings);
  // The note column (the last) takes what the others leave, so every column shows without
  // scrolling at the window's width; its own width would push the others out of view.
  list_->horizontalHeader()->setStretchLastSection(true);
  // Only the first eleven widths are set; the twelfth stretches.
  for (int c = 0; c < 11; ++c) list_->setColumnWidth(c, obd_simu_texts::kColumnWidths[c]);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Cells are read-only. Every change goes through the editor that a double-click opens for that
  // row.
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->verticalHeader()->setVisible(false);
  list_->setMinimumHeight(300);
  connect(list_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { OnNMDblclkItemList(row); });
  listLayout->addWidget(list_);
  layout->addWidget(listGroup);
  resize(1200, 640);
}

// Rebuilds every cell from the logic's rows, so row r always shows item r. setRowCount drops any
// rows beyond the new count.
void CDialogObdSimu::ShowResponseTable() {
  const auto rows = logic_->Rows();
  list_->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    for (int c = 0; c < 12; ++c) {
      auto* cell = new QTableWidgetItem(QString::fromStdString(rows[r][c]));
      // Columns 3, 5, 8, 10 and 11 keep the default alignment; all others are centred.
      if (c != 3 && c != 5 && c != 8 && c != 10 && c != 11) cell->setTextAlignment(Qt::AlignCenter);
      list_->setItem(r, c, cell);
    }
  }
}

// The caption follows g_ProtocolRunning at the time of the call. OnBnClickedStart compares against
// "STOP", so that text must stay exactly this.
void CDialogObdSimu::SetStartText() {
  if (auto* start = findChild<QPushButton*>(QString::number(kStart))) {
    start->setText(g_ProtocolRunning.load() ? QStringLiteral("STOP") : QStringLiteral("START"));
  }
}

void CDialogObdSimu::UpdateDeviceStatus() {
  ConsoleDialog::UpdateDeviceStatus();  // the caption
  const bool running = g_ProtocolRunning.load() != 0;
  // While the worker runs, none of these controls can be used; only Start, shown as STOP, stays
  // enabled.
  for (int id : {kConfigEcu, kAddReponds, kDeleteItem, kSaveToFile, kLoadFromFile, kBus}) {
    EnableControl(QString::number(id), !running);
  }
  EnableControl(QString::number(kStart), true);
}

// When the worker ends by itself, this reaps it and brings the button text and enabled states back
// to the stopped look.
void CDialogObdSimu::OnWorkerEnded() {
  ConsoleDialog::OnWorkerEnded();
  ReapFinishedWorker();
  SetStartText();
  UpdateDeviceStatus();
}

void CDialogObdSimu::OnBnClickedStart() {
  auto* start = findChild<QPushButton*>(QString::number(kStart));
  // Running: the press stops the worker.
  if (g_ProtocolRunning.load()) {
    OnBnClickedStop();
  } else if (start && start->text() == QStringLiteral("STOP")) {
    // The worker ended by itself since the button last changed: this press means STOP, so the
    // window only catches up with it.
    ReapFinishedWorker();
  } else {
    if (!logic_->CanStart()) return;  // no bus: nothing to start
    OnBnClickedSetAndRun();
  }
  // Whichever branch ran, the caption and enabled states are refreshed from the run flag.
  SetStartText();
  UpdateDeviceStatus();
}

QString CDialogObdSimu::ExitRefusalCaption() const { return QStringLiteral("Please Stop , then Exit"); }

void CDialogObdSimu::OnBnClickedExit() {
  // Refused while running; then asks about unsaved changes. CloseConsole runs only when both
  // checks pass.
  if (RefuseWhileRunning(ExitRefusalCaption())) return;
  if (!logic_->ConfirmExit()) return;
  CloseConsole();
}

void CDialogObdSimu::closeEvent(QCloseEvent* event) {
  // Same two checks as Exit. An ignored event keeps the window open, and the host's console
  // buttons are re-enabled only when the close goes through.
  if (RefuseWhileRunning(ExitRefusalCaption()) || !logic_->ConfirmExit()) {
    event->ignore();
    return;
  }
  if (Host()) Host()->EnableConsoleButtons();
  event->accept();
}

void CDialogObdSimu::OnBnClickedConfigEcu() {
  CDialogSetEcuPara editor(this);
  // The editor works on a copy of g_EcuSimParams. The shared values change only through
  // ApplyParams after OK, and its UiUpdate is shown here.
  editor.Logic().m_Params = g_EcuSimParams;
  const int result = RunModal(editor);  // modal: this window takes no input meanwhile
  activateWindow();
  if (result == QDialog::Accepted) Apply(logic_->ApplyParams(editor.Logic().m_Params));
}

void CDialogObdSimu::OnBnClickedAddReponds() {
  if (g_EcuSimItemCount.load() >= kEcuSimMaxItems) {
    AppMessageBox(kTableFullText);  // nothing could be added: say so before any editing
    return;
  }
  CDialogEitRepondFrame editor(this);
  // A zero m_EditExisting opens the editor for a new item. The list is refilled only when AddItem
  // takes the item.
  editor.Logic().m_EditExisting = 0;
  const int result = RunModal(editor);  // modal: this window takes no input meanwhile
  activateWindow();
  if (result == QDialog::Accepted && logic_->AddItem(editor.Logic().m_Item)) ShowResponseTable();
}

void CDialogObdSimu::OnNMDblclkItemList(int row) {
  // The row is checked against the current item count, so a double-click outside the table opens
  // nothing.
  if (row < 0 || row >= g_EcuSimItemCount.load()) return;
  CDialogEitRepondFrame editor(this);
  editor.Logic().m_EditExisting = 1;
  editor.Logic().m_ItemIndex = row;
  editor.Logic().m_Item = g_EcuSimItems[row];
  const int result = RunModal(editor);  // modal: this window takes no input meanwhile
  activateWindow();
  if (result == QDialog::Accepted &&
      logic_->EditItem(row, editor.Logic().m_Item, editor.Logic().m_ReplaceItem == 1)) {
    ShowResponseTable();
  }
}

void CDialogObdSimu::OnBnClickedDeleteItem() {
  std::vector<int> rows;
  // One index per selected row, passed to DeleteItems in the order the selection model gives them.
  for (const QModelIndex& index : list_->selectionModel()->selectedRows()) rows.push_back(index.row());
  if (rows.empty()) {
    ShowMessageBox(obd_simu_texts::kSelectItems, obd_simu_texts::kSelectItemsCaption, kMbOk | kMbIconExclamation);
    return;
  }
  char question[64];
  // The row count fills the %d of kDeleteQuestion; snprintf cuts the text at 63 characters. Items
  // are deleted only on OK.
  std::snprintf(question, sizeof question, obd_simu_texts::kDeleteQuestion, static_cast<int>(rows.size()));
  if (ShowMessageBox(question, "Information", kMbOkCancel | kMbIconExclamation) != kIdOk) return;
  logic_->DeleteItems(rows);
  // The selection is cleared because the rows shift once the tail fills the gaps.
  list_->clearSelection();
  ShowResponseTable();
}

void CDialogObdSimu::OnBnClickedSaveToFile() {
  std::string path;
  if (!Chooser().ChooseSaveFile(path)) return;  // cancelled: still modified
  // SaveToFile shows its own error box, so the result is not used here.
  logic_->SaveToFile(path);
}

void CDialogObdSimu::OnBnClickedLoadFromFile() {
  // The unsaved-changes question comes before the file is chosen. A failed load changes nothing,
  // and the list is not refilled.
  if (!logic_->ConfirmLoad()) return;
  std::string path;
  if (!Chooser().ChooseOpenFile(path)) return;
  UiUpdate update;
  if (!logic_->LoadFromFile(path, &update)) return;
  Apply(update);
  ShowResponseTable();
}

void RegisterSimulatorConsoles(CDialogMainA& mainDialog) {
  // The factory is registered under the button id of this console's entry.
  mainDialog.RegisterConsole(ConsoleEntryFor(ConsoleId::kObdSimu).buttonId, ConsoleFactoryOf<CDialogObdSimu>());
}

}  // namespace vq
