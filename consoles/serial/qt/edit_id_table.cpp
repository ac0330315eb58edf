/*
 * Builds the ID-table editor window and passes each button press to LinIdTableEditor, applying the
 * update it answers through a ControlBinder. The constructor keeps a fixed order: the numbered
 * controls are built, then the binder is made and bound to them, labels name the fields, and only
 * then is the editor's initial update applied. ApplyResult is where the shown code reaches the LIN
 * console window: it refills that window's ID-table list and reports the change when the table
 * changed, and selects the current ID's row when the result was applied.
 */
#include "consoles/serial/qt/edit_id_table.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <vector>

#include "app/qt/control_binder.h"
#include "app/qt/form.h"
#include "consoles/serial/qt/dialog_lin.h"

namespace vq {

using namespace edit_id_table_ids;
namespace texts = edit_id_table_texts;

CDialogEditIDTable::CDialogEditIDTable(LinIdTableEditor& logic, CDiaglogLin* console)
    : QDialog(nullptr), m_pLinConsole(console), logic_(logic) {
  // Non-modal, so the LIN console window stays usable while the editor is open.
  setModal(false);
  // A window of its own (see CDiaglogLin): it goes with its console and never keeps the program
  // running after the frame window has closed.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(Utf8(texts::kCaption));
  BuildControls();
  binder_ = new ControlBinder(this, logic_);
  binder_->BindAll();
  NameFieldsByLabels(this);
  binder_->Apply(logic_.OnInitDialog());
}

CDialogEditIDTable::~CDialogEditIDTable() {
  // The binder is held through a raw pointer and deleted here; the widgets it refers to are
  // children, which QWidget's destructor deletes after this body has run.
  delete binder_;
  binder_ = nullptr;
}

void CDialogEditIDTable::BuildControls() {
  auto* column = new QVBoxLayout(this);

  auto* current = new QHBoxLayout;
  auto* currentLabel = new QLabel(QStringLiteral("Current ID:"), this);
  // Announced by the ID it shows; naming makes the caption before it its label.
  auto* currentId = Numbered(new QLabel(this), kCurrentId);
  current->addWidget(currentLabel);
  current->addWidget(currentId);
  current->addStretch(1);
  column->addLayout(current);

  auto* fields = new QGridLayout;
  // One labelled combo per entry field, in row f, with items from that field's item table cut to
  // its count; the combo's number comes from LinIdFieldComboId for that field.
  for (size_t f = 0; f < kLinIdFieldCount; ++f) {
    const std::vector<const char*> items(texts::kFieldItems[f], texts::kFieldItems[f] + texts::kFieldItemCounts[f]);
    AddLabelled(fields, static_cast<int>(f), 0, texts::kFieldLabels[f],
                MakeCombo(LinIdFieldComboId(static_cast<LinIdField>(f)), items, this), FieldName::kAsLabel);
  }
  column->addLayout(fields);

  auto* range = new QGroupBox(this);
  auto* rangeGrid = new QGridLayout(range);
  rangeGrid->addWidget(Numbered(new QRadioButton(QStringLiteral("Modify Single ID"), range), kSingleId), 0, 0, 1, 2);
  rangeGrid->addWidget(Numbered(new QRadioButton(QStringLiteral("Modify Multi ID"), range), kMultiId), 1, 0, 1, 2);
  const struct {
    int id;
    const char* label;
  } kRangeEdits[] = {{kFrom, "FROM:"}, {kTo, "TO:"}};
  // FROM and TO take rows 2 and 3, under the two radio buttons that span both columns of rows 0
  // and 1.
  int row = 2;
  for (const auto& e : kRangeEdits) {
    AddLabelled(rangeGrid, row++, 0, e.label, MakeDecimalEdit(e.id, 0, range), FieldName::kAsLabel);
  }
  column->addWidget(range);

  // No default button: Return in FROM or TO must not apply anything.
  const struct {
    int id;
    const char* text;
    void (CDialogEditIDTable::*handler)();
  } kButtons[] = {
      {kOk, "OK", &CDialogEditIDTable::OnBnClickedOk},
      {kAllIdenOff, "All of IDEN=0", &CDialogEditIDTable::OnBnClickedAllIdenOff},
      {kAllIdenOn, "All of IDEN=1", &CDialogEditIDTable::OnBnClickedAllIdenOn},
      {kLencAsLinDefine, "LENC as LIN define", &CDialogEditIDTable::OnBnClickedLencAsLinDefine},
  };
  auto* buttons = new QGridLayout;
  int index = 0;
  for (const auto& b : kButtons) {
    QPushButton* button = MakeButton(b.id, b.text, this);
    connect(button, &QPushButton::clicked, this, b.handler);
    // Two buttons a row: indexes 0 to 3 fill rows 0 and 1, so Cancel at index 4 lands in row 2,
    // column 0.
    buttons->addWidget(button, index / 2, index % 2);
    ++index;
  }
  QPushButton* cancel = MakeButton(kCancel, "Cancel", this);
  // Cancel closes through QDialog::reject without a call to the editor.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel, index / 2, index % 2);
  column->addLayout(buttons);
}

void CDialogEditIDTable::ShowCurrentId() { binder_->Apply(logic_.ShowCurrentId()); }

void CDialogEditIDTable::ApplyResult(const LinIdTableEditor::Result& result) {
  binder_->Apply(result.update);
  // Without a console the controls are still updated, but no window is told about the table.
  if (m_pLinConsole == nullptr) return;
  if (result.tableChanged) {
    m_pLinConsole->FillIdTableList();
    m_pLinConsole->OnIdTableChanged();
  }
  if (result.applied) m_pLinConsole->SelectIdRow(logic_.currentId);
}

// All four buttons go through ApplyResult, so the list refresh and row selection follow one rule
// for each of them.
void CDialogEditIDTable::OnBnClickedOk() { ApplyResult(logic_.OnBnClickedOk()); }
void CDialogEditIDTable::OnBnClickedAllIdenOff() { ApplyResult(logic_.OnBnClickedAllIdenOff()); }
void CDialogEditIDTable::OnBnClickedAllIdenOn() { ApplyResult(logic_.OnBnClickedAllIdenOn()); }
void CDialogEditIDTable::OnBnClickedLencAsLinDefine() { ApplyResult(logic_.OnBnClickedLencAsLinDefine()); }

}  // namespace vq
