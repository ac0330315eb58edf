#include "consoles/serial/qt/dialog_lin.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/console_captions.h"
#include "app/qt/control_ids.h"
#include "app/qt/edit_hex.h"
#include "consoles/serial/lin_profile.h"
#include "consoles/serial/qt/edit_id_table.h"
#include "consoles/serial/qt/kline_register_panel.h"

namespace vq {

using namespace lin_ids;

namespace {

// A label and its edit, the edit named after the label for screen readers and tests.
template <typename W>
W* Labelled(QGridLayout* grid, int row, int column, const char* text, W* edit) {
  auto* label = new QLabel(Utf8(text), edit->parentWidget());
  label->setBuddy(edit);
  edit->setAccessibleName(label->text());
  grid->addWidget(label, row, column);
  grid->addWidget(edit, row, column + 1);
  return edit;
}

// The LACKB buffers and the slave rows: eight bytes each.
CEditHex* EightBytesEdit(int id, QWidget* parent) {
  auto* edit = Numbered(new CEditHex(parent), id);
  edit->KeepRoomForBytes(8);
  return edit;
}

QLineEdit* ReadOnlyEdit(int id, QWidget* parent) {
  auto* edit = Numbered(new QLineEdit(parent), id);
  edit->setReadOnly(true);
  edit->setEnabled(false);
  return edit;
}

// Start, Stop, Send and Exit, two a row.
const std::vector<ConsoleButton> kLinButtons = {
    {kSetAndRun, "Set and Run", ButtonRole::kStart},
    {kStop, "Stop", ButtonRole::kStop},
    {kSend, "Send", ButtonRole::kRun},
    {kExit, "Exit", ButtonRole::kExit},
};

}  // namespace

CDiaglogLin::CDiaglogLin(ConsoleHost* host)
    : ConsoleDialog(host, ConsoleEntryFor(ConsoleId::kLin).captions),
      logic_(Adopt(std::make_unique<LinConsole>(Timers()))) {
  setWindowTitle(Utf8(lin_texts::kCaption));
  BuildControls();
  AttachLogic();
  FillIdTableList();
}

CDiaglogLin::~CDiaglogLin() { editor_.reset(); }

void CDiaglogLin::BuildControls() {
  auto* columns = new QHBoxLayout(this);

  // Left: the register panel, LAB and the automatic response buffers.
  auto* left = new QVBoxLayout;
  panel_ = new KLineRegisterPanel(LinProfile().panel, this);
  // The panel's edits are named after their labels, for screen readers.
  for (const PanelEditConfig& edit : LinProfile().panel.NumericEdits()) {
    if (QWidget* control = panel_->findChild<QWidget*>(QString::number(edit.id))) {
      control->setAccessibleName(Utf8(edit.label));
    }
  }
  const struct {
    int id;
    const char* name;
  } kPanelNames[] = {{kline_ids::kBaudCombo, "Baud Rate"},
                     {kline_ids::kBrgEdit, LinProfile().panel.brgLabel},
                     {kline_ids::kCalculatedRate, LinProfile().panel.calculatedLabel},
                     {kline_ids::kDataParity, LinProfile().panel.dataParityLabel},
                     {kline_ids::kStopBits, LinProfile().panel.stopLabel}};
  for (const auto& named : kPanelNames) {
    if (QWidget* control = panel_->findChild<QWidget*>(QString::number(named.id))) {
      control->setAccessibleName(Utf8(named.name));
    }
  }
  left->addWidget(panel_);
  left->addWidget(Numbered(new QCheckBox(Utf8(lin_texts::kAutoBaudSlaveText), this), kAutoBaudSlave));
  auto* lackbGroup = new QGroupBox(Utf8(lin_texts::kAutoRespondGroup), this);
  auto* lackb = new QGridLayout(lackbGroup);
  for (size_t n = 0; n < kLinLackbCount; ++n) {
    const std::string label = "LACKB" + std::to_string(n) + ":";
    Labelled(lackb, static_cast<int>(n), 0, label.c_str(), EightBytesEdit(kLackb[n], lackbGroup));
    lackb->addLayout(MakeButtons({{kSetLackb[n], "SET", ButtonRole::kAction}}, 1), static_cast<int>(n), 2);
  }
  left->addWidget(lackbGroup);
  left->addStretch(1);
  columns->addLayout(left);

  // Middle: the ID table.
  auto* middle = new QVBoxLayout;
  idList_ = Numbered(new QTableWidget(static_cast<int>(kLinIdCount), 7, this), kIdList);
  idList_->setAccessibleName(QStringLiteral("ID Table"));
  QStringList headers;
  for (const char* title : kLinIdListColumns) headers << Utf8(title);
  idList_->setHorizontalHeaderLabels(headers);
  idList_->verticalHeader()->setVisible(false);
  idList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  idList_->setSelectionMode(QAbstractItemView::SingleSelection);
  idList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  idList_->setShowGrid(true);
  idList_->horizontalHeader()->setSectionsMovable(true);
  idList_->setColumnWidth(0, 60);
  for (int c = 1; c < 7; ++c) idList_->setColumnWidth(c, 38);
  idList_->setMinimumWidth(60 + 6 * 38 + 24);
  connect(idList_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { OnNMDblclkIdTable(row); });
  connect(idList_, &QTableWidget::cellClicked, this, [this](int row, int) { OnNMClickIdTable(row); });
  middle->addWidget(idList_);
  auto* modify = Numbered(new QPushButton(QStringLiteral("Modify ID Table"), this), kModifyIdTable);
  modify->setAutoDefault(false);
  connect(modify, &QPushButton::clicked, this, &CDiaglogLin::OnBnClickedModifyIdTable);
  middle->addWidget(modify);
  columns->addLayout(middle);

  // Right: the slave rows, the master frame and the buttons.
  auto* right = new QVBoxLayout;
  auto* rowsGroup = new QGroupBox(Utf8(lin_texts::kSlaveRowsGroup), this);
  auto* rows = new QGridLayout(rowsGroup);
  for (size_t k = 0; k < kLinSlaveRowCount; ++k) {
    const int r = static_cast<int>(k);
    Labelled(rows, r, 0, "ID:", KLineRegisterPanel::MakeDecimalEdit(kRowId[k], 3, rowsGroup))->setMaximumWidth(40);
    Labelled(rows, r, 2, "Data:", EightBytesEdit(kRowData[k], rowsGroup));
    // Every row and the master frame have an ID and a Data field: each is named by its place.
    const QString row = QStringLiteral("Slave row %1 ").arg(r + 1);
    findChild<QWidget*>(QString::number(kRowId[k]))->setAccessibleName(row + QStringLiteral("ID:"));
    findChild<QWidget*>(QString::number(kRowData[k]))->setAccessibleName(row + QStringLiteral("Data:"));
  }
  right->addWidget(rowsGroup);

  auto* masterGroup = new QGroupBox(Utf8(lin_texts::kMasterGroup), this);
  auto* master = new QGridLayout(masterGroup);
  Labelled(master, 0, 0, "ID:", KLineRegisterPanel::MakeDecimalEdit(kMasterId, 3, masterGroup))
      ->setAccessibleName(QStringLiteral("Master ID:"));
  Labelled(master, 0, 2, "DLC", ReadOnlyEdit(kDlc, masterGroup));
  Labelled(master, 1, 0, "ID_LEN", ReadOnlyEdit(kIdLen, masterGroup));
  Labelled(master, 1, 2, "CS", ReadOnlyEdit(kChecksum, masterGroup));
  auto* dataLabel = new QLabel(QStringLiteral("Data:"), masterGroup);
  auto* data = Numbered(new CEditHexMulti(masterGroup), kData);
  dataLabel->setBuddy(data);
  data->setAccessibleName(QStringLiteral("Master ") + dataLabel->text());
  data->setMaximumHeight(80);
  master->addWidget(dataLabel, 2, 0);
  master->addWidget(data, 3, 0, 1, 4);
  right->addWidget(masterGroup);

  auto* buttons = MakeButtons(kLinButtons, 2);
  right->addLayout(buttons);
  right->addStretch(1);
  columns->addLayout(right);
}

void CDiaglogLin::FillIdTableList() {
  const auto rows = logic_->IdListRows();
  idList_->setRowCount(static_cast<int>(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      auto* item = new QTableWidgetItem(QString::fromStdString(rows[r][c]));
      item->setTextAlignment(Qt::AlignCenter);
      idList_->setItem(static_cast<int>(r), static_cast<int>(c), item);
    }
  }
}

void CDiaglogLin::SelectIdRow(int id) {
  if (id < 0 || id >= idList_->rowCount()) return;
  idList_->selectRow(id);
  idList_->scrollToItem(idList_->item(id, 0));
}

void CDiaglogLin::OnIdTableChanged() { Apply(logic_->OnIdTableChanged()); }

void CDiaglogLin::OpenIdTableEditor(int id) {
  logic_->Editor().SetCurrentId(id);
  if (editor_) {
    editor_->ShowCurrentId();
  } else {
    editor_ = std::make_unique<CDialogEditIDTable>(logic_->Editor(), this);
  }
  editor_->show();
  editor_->raise();
  editor_->activateWindow();
}

void CDiaglogLin::OnBnClickedModifyIdTable() { OpenIdTableEditor(0); }

void CDiaglogLin::OnNMDblclkIdTable(int row) {
  if (row < 0 || row >= static_cast<int>(kLinIdCount)) return;
  UiUpdate refusal;
  if (!logic_->MayOpenEditorFromList(refusal)) {
    Apply(refusal);
    return;
  }
  OpenIdTableEditor(row);
}

void CDiaglogLin::OnNMClickIdTable(int row) {
  if (row < 0 || row >= static_cast<int>(kLinIdCount)) return;
  if (!editor_ || !editor_->isVisible()) return;
  OpenIdTableEditor(row);
}

void CDiaglogLin::hideEvent(QHideEvent* event) {
  if (editor_ && !event->spontaneous()) editor_->hide();
  ConsoleDialog::hideEvent(event);
}

}  // namespace vq
