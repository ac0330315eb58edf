/*
 * Builds the LIN console window and carries events between it and LinConsole. The constructor
 * adopts the console and builds three columns: the register panel with LAB and the response
 * buffers, the ID table list, and the slave rows, master frame and buttons. It then attaches the
 * logic and fills the list from the console's table. The list's row index is the ID. A click or
 * double-click on a row opens or retargets one editor window, which lives in editor_ and works on
 * the console's own table editor. Hiding this window by the program also hides that editor.
 */
#include "consoles/serial/qt/dialog_lin.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/console_table.h"
#include "app/qt/control_ids.h"
#include "app/qt/form.h"
#include "consoles/serial/lin_profile.h"
#include "consoles/serial/qt/edit_id_table.h"
#include "consoles/serial/qt/kline_register_panel.h"

namespace vq {

using namespace lin_ids;

namespace {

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
  // The list is filled only after attaching, from the console's current table.
  FillIdTableList();
}

// The editor is destroyed here, while the console it edits, which the base owns, still exists.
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
  // Panel controls without a numeric-edit entry get their names from this table instead.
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
    // The label is built from the index: n = 2 gives "LACKB2:" on grid row 2, with its SET button
    // in column 2 of the same row.
    const std::string label = "LACKB" + std::to_string(n) + ":";
    AddLabelled(lackb, static_cast<int>(n), 0, label.c_str(), MakeBytesEdit(kLackb[n], 0, lackbGroup, 8),
                FieldName::kAsLabel);
    lackb->addLayout(MakeButtons({{kSetLackb[n], "SET", ButtonRole::kAction}}, 1), static_cast<int>(n), 2);
  }
  left->addWidget(lackbGroup);
  left->addStretch(1);
  columns->addLayout(left);

  // Middle: the ID table.
  auto* middle = new QVBoxLayout;
  // Created with kLinIdCount rows and seven columns. FillIdTableList later sets the row count to
  // the table's size.
  idList_ = Numbered(new QTableWidget(static_cast<int>(kLinIdCount), 7, this), kIdList);
  idList_->setAccessibleName(QStringLiteral("ID Table"));
  QStringList headers;
  for (const char* title : kLinIdListColumns) headers << Utf8(title);
  idList_->setHorizontalHeaderLabels(headers);
  idList_->verticalHeader()->setVisible(false);
  idList_->setSelectionBehavior(QAbstractItemView::SelectRows);
  idList_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The cells are read-only; edits go through the ID-table editor.
  idList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  idList_->setShowGrid(true);
  idList_->horizontalHeader()->setSectionsMovable(true);
  idList_->setColumnWidth(0, 60);
  for (int c = 1; c < 7; ++c) idList_->setColumnWidth(c, 38);
  // The minimum width is one 60-pixel column, six 38-pixel columns and 24 pixels of margin: 60 +
  // 228 + 24 = 312.
  idList_->setMinimumWidth(60 + 6 * 38 + 24);
  // The column index is ignored, so a click anywhere on a row stands for that row's ID.
  connect(idList_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { OnNMDblclkIdTable(row); });
  connect(idList_, &QTableWidget::cellClicked, this, [this](int row, int) { OnNMClickIdTable(row); });
  middle->addWidget(idList_);
  QPushButton* modify = MakeButton(kModifyIdTable, "Modify ID Table", this);
  connect(modify, &QPushButton::clicked, this, &CDiaglogLin::OnBnClickedModifyIdTable);
  middle->addWidget(modify);
  columns->addLayout(middle);

  // Right: the slave rows, the master frame and the buttons.
  auto* right = new QVBoxLayout;
  auto* rowsGroup = new QGroupBox(Utf8(lin_texts::kSlaveRowsGroup), this);
  auto* rows = new QGridLayout(rowsGroup);
  for (size_t k = 0; k < kLinSlaveRowCount; ++k) {
    const int r = static_cast<int>(k);
    // Every row and the master frame have an ID and a Data field: each is named by its place.
    const QString row = QStringLiteral("Slave row %1 ").arg(r + 1);
    AddLabelled(rows, r, 0, "ID:", Named(MakeDecimalEdit(kRowId[k], 3, rowsGroup, 40), row + QStringLiteral("ID:")));
    AddLabelled(rows, r, 2, "Data:", Named(MakeBytesEdit(kRowData[k], 0, rowsGroup, 8), row + QStringLiteral("Data:")));
  }
  right->addWidget(rowsGroup);

  auto* masterGroup = new QGroupBox(Utf8(lin_texts::kMasterGroup), this);
  auto* master = new QGridLayout(masterGroup);
  AddLabelled(master, 0, 0, "ID:", Named(MakeDecimalEdit(kMasterId, 3, masterGroup), "Master ID:"));
  // DLC, ID_LEN and CS are disabled edits that only show values.
  AddLabelled(master, 0, 2, "DLC", MakeDisabledEdit(kDlc, masterGroup), FieldName::kAsLabel);
  AddLabelled(master, 1, 0, "ID_LEN", MakeDisabledEdit(kIdLen, masterGroup), FieldName::kAsLabel);
  AddLabelled(master, 1, 2, "CS", MakeDisabledEdit(kChecksum, masterGroup), FieldName::kAsLabel);
  auto* dataLabel = new QLabel(QStringLiteral("Data:"), masterGroup);
  auto* data = Numbered(new CEditHexMulti(masterGroup), kData);
  // The label's buddy is the data edit, and the edit is named "Master Data:", to tell it from the
  // slave rows' data fields.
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
  // Each row becomes one table row and each string one centred cell. Rows with fewer strings leave
  // the remaining cells empty.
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
  // An id outside the list's current rows is ignored, since the row index is the ID.
  if (id < 0 || id >= idList_->rowCount()) return;
  idList_->selectRow(id);
  idList_->scrollToItem(idList_->item(id, 0));
}

// The console answers the table change with an update that this window applies.
void CDiaglogLin::OnIdTableChanged() { Apply(logic_->OnIdTableChanged()); }

void CDiaglogLin::OpenIdTableEditor(int id) {
  // The current ID is set on the console's editor first, so both a newly made window and a reused
  // one show it.
  logic_->Editor().SetCurrentId(id);
  // An existing editor is only retargeted; otherwise one is made and kept for later opens.
  if (editor_) {
    editor_->ShowCurrentId();
  } else {
    editor_ = std::make_unique<CDialogEditIDTable>(logic_->Editor(), this);
  }
  // show, raise and activateWindow bring the editor to the front, whether it was hidden or behind
  // this window.
  editor_->show();
  editor_->raise();
  editor_->activateWindow();
}

void CDiaglogLin::OnBnClickedModifyIdTable() { OpenIdTableEditor(0); }

void CDiaglogLin::OnNMDblclkIdTable(int row) {
  // Rows are checked against kLinIdCount, not the list's current row count.
  if (row < 0 || row >= static_cast<int>(kLinIdCount)) return;
  UiUpdate refusal;
  // When opening is not allowed, the console fills refusal and the window applies it in place of
  // the editor.
  if (!logic_->MayOpenEditorFromList(refusal)) {
    Apply(refusal);
    return;
  }
  OpenIdTableEditor(row);
}

void CDiaglogLin::OnNMClickIdTable(int row) {
  if (row < 0 || row >= static_cast<int>(kLinIdCount)) return;
  // A single click only retargets an editor that is already open and visible. Otherwise it just
  // selects the row.
  if (!editor_ || !editor_->isVisible()) return;
  OpenIdTableEditor(row);
}

void CDiaglogLin::hideEvent(QHideEvent* event) {
  // Only hides started by the program hide the editor. Spontaneous ones from the window system,
  // such as minimising, leave it as it is.
  if (editor_ && !event->spontaneous()) editor_->hide();
  ConsoleDialog::hideEvent(event);
}

}  // namespace vq
