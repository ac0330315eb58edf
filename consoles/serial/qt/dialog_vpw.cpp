#include "consoles/serial/qt/dialog_vpw.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QVBoxLayout>

#include <algorithm>

#include "app/console_captions.h"
#include "app/qt/control_ids.h"
#include "app/qt/edit_hex.h"

namespace vq {

using namespace j1850_ids;
namespace texts = j1850_texts;

namespace {

constexpr int kBitColumnWidth = 30;

CEditHex* HexEdit(int id, int maxLength, QWidget* parent) {
  auto* edit = Numbered(new CEditHex(parent), id);
  if (maxLength > 0) edit->setMaxLength(maxLength);
  return edit;
}

// A field of bytes ("%.2X " each), as long as `maxLength` characters.
CEditHex* BytesEdit(int id, int maxLength, QWidget* parent) {
  CEditHex* edit = HexEdit(id, maxLength, parent);
  edit->KeepRoomForBytes();
  return edit;
}

QLineEdit* ReadOnlyEdit(int id, QWidget* parent) {
  auto* edit = Numbered(new QLineEdit(parent), id);
  edit->setReadOnly(true);
  return edit;
}

QComboBox* NumberCombo(int id, int items, QWidget* parent) {
  auto* combo = Numbered(new QComboBox(parent), id);
  for (int i = 0; i < items; ++i) combo->addItem(QString::number(i));
  return combo;
}

QPushButton* Button(int id, const char* text, QWidget* parent) {
  auto* button = Numbered(new QPushButton(Utf8(text), parent), id);
  button->setAutoDefault(false);  // Return in an edit must not press anything
  return button;
}

// The buttons the console base wires to the logic, by group.
const std::vector<ConsoleButton> kSettingButtons = {
    {kReceiveAll, "Set receive all(No IFR)", ButtonRole::kAction},
    {kObd2Default, "SAE OBD2 Default", ButtonRole::kAction},
};
const std::vector<ConsoleButton> kSendButtons = {
    {kSendFrame, "Send Frame", ButtonRole::kRun},
};
const std::vector<ConsoleButton> kKeepWakeButtons = {
    {kKeepWake, texts::kKeepWakeStart, ButtonRole::kRun},
};
const std::vector<ConsoleButton> kRunButtons = {
    {kSetAndRun, "Set and Run", ButtonRole::kStart},
    {kStop, "STOP", ButtonRole::kStop},
    {kExit, "Exit", ButtonRole::kExit},
};

QListWidget* ListBox(int id, QWidget* parent) {
  auto* list = Numbered(new QListWidget(parent), id);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setMinimumHeight(60);
  list->setMaximumHeight(180);
  return list;
}

// A column of the window: its groups one below the other, without margins of its own.
QVBoxLayout* ColumnLayout(QWidget* column) {
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  return layout;
}

// The values of a list's selected lines (each line keeps its value as item data).
std::vector<uint8_t> SelectedValues(const QListWidget* list) {
  std::vector<uint8_t> values;
  for (int row = 0; row < list->count(); ++row) {
    if (list->item(row)->isSelected()) values.push_back(static_cast<uint8_t>(list->item(row)->data(Qt::UserRole).toInt()));
  }
  return values;
}

void FillList(QListWidget* list, const std::vector<std::pair<uint8_t, std::string>>& lines) {
  list->clear();
  for (const auto& [value, line] : lines) {
    auto* item = new QListWidgetItem(QString::fromStdString(line), list);
    item->setData(Qt::UserRole, value);
  }
}

}  // namespace

// ---- CListSectorLock -----------------------------------------------------------------------------

CListSectorLock::CListSectorLock(QWidget* parent) : QTableWidget(1, 9, parent) {
  QStringList titles;
  for (const char* title : texts::kHeaderBitTitles) titles << Utf8(title);
  setHorizontalHeaderLabels(titles);
  verticalHeader()->hide();
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setSectionsClickable(true);
  setColumnWidth(0, 0);
  for (int column = 1; column < 9; ++column) setColumnWidth(column, kBitColumnWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::NoSelection);
  setShowGrid(true);
  for (int column = 0; column < 9; ++column) {
    auto* cell = new QTableWidgetItem;
    cell->setTextAlignment(Qt::AlignCenter);
    setItem(0, column, cell);
  }
  setFixedSize(8 * kBitColumnWidth + 2 * frameWidth(), horizontalHeader()->height() + rowHeight(0) + 2 * frameWidth());
  setAccessibleName(QStringLiteral("Header bits"));
  connect(this, &QTableWidget::cellClicked, this, [this](int, int column) { ToggleColumn(column); });
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) { ToggleColumn(column); });
}

void CListSectorLock::SetCells(const std::array<std::string, 8>& cells) {
  for (int i = 0; i < 8; ++i) item(0, i + 1)->setText(QString::fromStdString(cells[static_cast<size_t>(i)]));
}

std::array<std::string, 8> CListSectorLock::Cells() const {
  std::array<std::string, 8> cells;
  for (int i = 0; i < 8; ++i) cells[static_cast<size_t>(i)] = item(0, i + 1)->text().toStdString();
  return cells;
}

void CListSectorLock::ToggleColumn(int column) {
  if (column < 1 || column > 8 || !isEnabled()) return;
  std::array<std::string, 8> cells = Cells();
  J1850ToggleHeaderBit(cells, static_cast<size_t>(column - 1));
  SetCells(cells);
  emit HeaderByteChanged(J1850PackHeaderBits(cells));
}

// ---- CDialogVpw ----------------------------------------------------------------------------------

CDialogVpw::CDialogVpw(ConsoleHost* host, bool pwmMode)
    : ConsoleDialog(host, ConsoleEntryFor(pwmMode ? ConsoleId::kJ1850Pwm : ConsoleId::kJ1850Vpw).captions),
      logic_(Adopt(std::make_unique<J1850Console>(Timers(), pwmMode))) {
  setWindowTitle(Utf8(pwmMode ? texts::kPwmCaption : texts::kVpwCaption));
  BuildControls();
  logic_->SetViewListener([this](bool lists) { RefreshViews(lists); });
  AttachLogic();
  Apply(logic_->StopTimers());  // keep-wake off, its button disabled until Start
}

void CDialogVpw::BuildControls() {
  auto* columns = new QHBoxLayout(this);
  // Three columns of bounded width, so the window fits a 1366 x 768 screen, each still wide
  // enough for its fields' longest texts.
  QWidget* parts[] = {BuildSetup(), BuildFilters(), BuildFrame()};
  const int widths[] = {300, 380, 330};
  for (int i = 0; i < 3; ++i) {
    parts[i]->setMaximumWidth(std::max(widths[i], parts[i]->minimumSizeHint().width()));
    columns->addWidget(parts[i], 0, Qt::AlignTop);
  }
}

QWidget* CDialogVpw::BuildSetup() {
  auto* group = new QGroupBox(QStringLiteral("J1850 Setup"), this);
  auto* layout = new QVBoxLayout(group);

  auto* header = new QHBoxLayout;
  header->addWidget(Numbered(new QRadioButton(QStringLiteral("1 BYTE Header"), group), kOneByteHeader));
  header->addWidget(Numbered(new QRadioButton(QStringLiteral("Consolidated Header"), group), kConsolidatedHeader));
  layout->addLayout(header);
  layout->addWidget(Numbered(new QCheckBox(QStringLiteral("IFR3 Include CRC"), group), kIfr3IncludeCrc));

  // IFR control per header pattern Y ZZ.
  auto* yzzGroup = new QGroupBox(QStringLiteral("YZZCON"), group);
  auto* yzz = new QGridLayout(yzzGroup);
  yzz->setVerticalSpacing(1);
  const char* headings[] = {"YZZ", "IFRT", "NB", "IDSEL", "IFR3SEL"};
  for (int c = 0; c < 5; ++c) yzz->addWidget(new QLabel(Utf8(headings[c]), yzzGroup), 0, c);
  for (int k = 0; k < 8; ++k) {
    const QString pattern = QStringLiteral("%1").arg(k, 3, 2, QChar('0'));
    yzz->addWidget(new QLabel(pattern, yzzGroup), k + 1, 0);
    auto* ifrt = NumberCombo(kYzzIfrt[k], 4, yzzGroup);
    ifrt->setAccessibleName(QStringLiteral("IFRT ") + pattern);
    yzz->addWidget(ifrt, k + 1, 1);
    auto* nb = NumberCombo(kYzzNb[k], 2, yzzGroup);
    nb->setAccessibleName(QStringLiteral("NB ") + pattern);
    yzz->addWidget(nb, k + 1, 2);
    auto* idsel = NumberCombo(kYzzIdsel[k], 8, yzzGroup);
    idsel->setAccessibleName(QStringLiteral("IDSEL ") + pattern);
    yzz->addWidget(idsel, k + 1, 3);
    auto* ifr3sel = NumberCombo(kYzzIfr3sel[k], 2, yzzGroup);
    ifr3sel->setAccessibleName(QStringLiteral("IFR3SEL ") + pattern);
    yzz->addWidget(ifr3sel, k + 1, 4);
  }
  layout->addWidget(yzzGroup);

  // ID buffer and IFR3 buffers.
  auto* buffers = new QGridLayout;
  auto addRow = [&](int row, const char* label, QWidget* edit) {
    auto* text = new QLabel(Utf8(label), group);
    text->setBuddy(edit);
    edit->setAccessibleName(Utf8(label));
    buffers->addWidget(text, row, 0);
    buffers->addWidget(edit, row, 1);
  };
  addRow(0, "IDBUFF:", BytesEdit(kIdbuff, 24, group));
  addRow(1, "IFR3_B0:", BytesEdit(kIfr3B0, 30, group));
  addRow(2, "IFR3_B1:", BytesEdit(kIfr3B1, 30, group));
  auto* length0 = ReadOnlyEdit(kIfr3B0Length, group);
  length0->setAccessibleName(QStringLiteral("IFR3_B0 length"));
  length0->setMaximumWidth(40);
  buffers->addWidget(length0, 1, 2);
  auto* length1 = ReadOnlyEdit(kIfr3B1Length, group);
  length1->setAccessibleName(QStringLiteral("IFR3_B1 length"));
  length1->setMaximumWidth(40);
  buffers->addWidget(length1, 2, 2);
  layout->addLayout(buffers);

  layout->addLayout(MakeButtons(kSettingButtons, 2));
  layout->addStretch(1);
  return group;
}

QWidget* CDialogVpw::BuildFilters() {
  auto* column = new QWidget(this);
  QVBoxLayout* layout = ColumnLayout(column);

  // Header filter.
  auto* filterGroup = new QGroupBox(QStringLiteral("HDFILTER"), column);
  auto* filter = new QGridLayout(filterGroup);
  const struct {
    int radio;
    const char* text;
    int list;
  } kinds[] = {{kFilterPhysical, "Physcal", kPhysicalList},
               {kFilterFunctional, "Function", kFunctionalList},
               {kFilterHeaderId, "Head ID", kHeaderIdList}};
  for (int k = 0; k < 3; ++k) {
    filter->addWidget(Numbered(new QRadioButton(Utf8(kinds[k].text), filterGroup), kinds[k].radio), 0, k);
    auto* list = ListBox(kinds[k].list, filterGroup);
    list->setAccessibleName(Utf8(kinds[k].text));
    filter->addWidget(list, 1, k);
  }
  auto* valueLabel = new QLabel(QStringLiteral("0X"), filterGroup);
  auto* value = HexEdit(kFilterValue, 2, filterGroup);
  value->setAccessibleName(QStringLiteral("0X"));
  valueLabel->setBuddy(value);
  filter->addWidget(valueLabel, 2, 0, Qt::AlignRight);
  filter->addWidget(value, 2, 1);
  auto* filterButtons = new QHBoxLayout;
  filterButtons->addLayout(MakeButtons({{kFilterAdd, "ADD", ButtonRole::kAction}}, 1));
  filterButtons->addWidget(Button(kFilterRemove, "Remove", filterGroup));
  filter->addLayout(filterButtons, 3, 0, 1, 3);
  layout->addWidget(filterGroup);

  // IFR control per one-byte header or header ID.
  auto* ifrGroup = new QGroupBox(QStringLiteral("IDIFRCON"), column);
  auto* ifr = new QGridLayout(ifrGroup);
  auto* ifrList = ListBox(kIfrList, ifrGroup);
  ifrList->setAccessibleName(QStringLiteral("IDIFRCON"));
  ifr->addWidget(ifrList, 0, 0, 1, 4);
  const struct {
    int id;
    const char* label;
    int items;
  } combos[] = {{kIfrType, "IFRT", 4}, {kIfrIdsel, "IDSEL", 8}, {kIfrIfr3sel, "IFR3SEL", 2}, {kIfrNb, "NB", 2}};
  auto* idLabel = new QLabel(QStringLiteral("ID"), ifrGroup);
  auto* id = HexEdit(kIfrId, 2, ifrGroup);
  id->setMaximumWidth(60);
  id->setAccessibleName(QStringLiteral("IDIFRCON ID"));  // the frame's ID field is "Frame ID"
  idLabel->setBuddy(id);
  ifr->addWidget(idLabel, 1, 0);
  ifr->addWidget(id, 2, 0);
  for (int c = 0; c < 4; ++c) {
    auto* combo = NumberCombo(combos[c].id, combos[c].items, ifrGroup);
    combo->setCurrentIndex(-1);  // nothing chosen until the user chooses
    combo->setAccessibleName(Utf8(combos[c].label));
    if (c < 3) {
      ifr->addWidget(new QLabel(Utf8(combos[c].label), ifrGroup), 1, c + 1);
      ifr->addWidget(combo, 2, c + 1);
    } else {
      ifr->addWidget(new QLabel(Utf8(combos[c].label), ifrGroup), 3, 0);
      ifr->addWidget(combo, 3, 1);
    }
  }
  auto* ifrButtons = new QHBoxLayout;
  ifrButtons->addLayout(MakeButtons({{kIfrAddModify, "ADD/Modify", ButtonRole::kAction}}, 1));
  ifrButtons->addWidget(Button(kIfrRemove, "Remove", ifrGroup));
  ifr->addLayout(ifrButtons, 4, 0, 1, 4);
  layout->addWidget(ifrGroup);

  // Selecting in one filter list clears the other two.
  for (int listId : {kPhysicalList, kFunctionalList, kHeaderIdList}) {
    connect(List(listId), &QListWidget::itemSelectionChanged, this, [this, listId] {
      if (List(listId)->selectedItems().isEmpty()) return;
      for (int other : {kPhysicalList, kFunctionalList, kHeaderIdList}) {
        if (other != listId) List(other)->clearSelection();
      }
    });
  }
  connect(findChild<QPushButton*>(QString::number(kFilterRemove)), &QPushButton::clicked, this, [this] {
    Apply(logic_->OnFilterRemove({SelectedValues(List(kPhysicalList)), SelectedValues(List(kFunctionalList)),
                                 SelectedValues(List(kHeaderIdList))}));
  });
  connect(findChild<QPushButton*>(QString::number(kIfrRemove)), &QPushButton::clicked, this,
          [this] { Apply(logic_->OnIfrRemove(SelectedValues(List(kIfrList)))); });
  return column;
}

QWidget* CDialogVpw::BuildFrame() {
  auto* column = new QWidget(this);
  QVBoxLayout* layout = ColumnLayout(column);

  auto* frameGroup = new QGroupBox(QStringLiteral("J1850 Frame"), column);
  auto* frame = new QGridLayout(frameGroup);
  headerBits_ = Numbered(new CListSectorLock(frameGroup), kHeaderBits);
  frame->addWidget(headerBits_, 0, 0, 1, 4);
  const struct {
    int id;
    const char* label;
  } fields[] = {{kId, "ID"}, {kTarget, "Target"}, {kSource, "Source"}, {kDlc, "DLC"}};
  for (int c = 0; c < 4; ++c) {
    auto* label = new QLabel(Utf8(fields[c].label), frameGroup);
    QLineEdit* edit = fields[c].id == kDlc ? ReadOnlyEdit(kDlc, frameGroup) : HexEdit(fields[c].id, 2, frameGroup);
    // "Frame ID": the IDIFRCON group has an ID field too.
    edit->setAccessibleName(fields[c].id == kId ? QStringLiteral("Frame ID") : Utf8(fields[c].label));
    label->setBuddy(edit);
    frame->addWidget(label, 1, c);
    frame->addWidget(edit, 2, c);
  }
  frame->addWidget(new QLabel(QStringLiteral("DATA:"), frameGroup), 3, 0);
  auto* data = BytesEdit(kData, 30, frameGroup);
  data->setAccessibleName(QStringLiteral("DATA"));
  frame->addWidget(data, 4, 0, 1, 4);
  frame->addLayout(MakeButtons(kSendButtons, 1), 5, 0, 1, 4);
  layout->addWidget(frameGroup);

  auto* wakeGroup = new QGroupBox(QStringLiteral("KeepWake Frame"), column);
  auto* wake = new QGridLayout(wakeGroup);
  auto* wakeLabel = new QLabel(QStringLiteral("ID+Data:"), wakeGroup);
  auto* wakeData = HexEdit(kKeepWakeData, 34, wakeGroup);
  wakeData->setAccessibleName(QStringLiteral("KeepWake ID+Data"));
  wakeLabel->setBuddy(wakeData);
  wake->addWidget(wakeLabel, 0, 0);
  wake->addWidget(wakeData, 0, 1, 1, 2);
  auto* periodLabel = new QLabel(QStringLiteral("Timer:"), wakeGroup);
  auto* period = Numbered(new QLineEdit(wakeGroup), kKeepWakePeriod);
  period->setMaxLength(4);
  period->setAccessibleName(QStringLiteral("KeepWake Timer (ms)"));
  periodLabel->setBuddy(period);
  wake->addWidget(periodLabel, 1, 0);
  wake->addWidget(period, 1, 1);
  wake->addWidget(new QLabel(QStringLiteral("ms"), wakeGroup), 1, 2);
  wake->addLayout(MakeButtons(kKeepWakeButtons, 1), 2, 0, 1, 3);
  layout->addWidget(wakeGroup);

  layout->addLayout(MakeButtons(kRunButtons, 2));
  layout->addStretch(1);

  connect(headerBits_, &CListSectorLock::HeaderByteChanged, this,
          [this](uint8_t value) { Apply(logic_->OnHeaderByte(value)); });
  return column;
}

QListWidget* CDialogVpw::List(int id) const { return findChild<QListWidget*>(QString::number(id)); }

void CDialogVpw::RefreshViews(bool lists) {
  headerBits_->SetCells(logic_->HeaderBitCells());
  if (!lists) return;
  FillList(List(kPhysicalList), logic_->FilterLines(kFilterKindPhysical));
  FillList(List(kFunctionalList), logic_->FilterLines(kFilterKindFunctional));
  FillList(List(kHeaderIdList), logic_->FilterLines(kFilterKindHeaderId));
  FillList(List(kIfrList), logic_->IfrLines());
}

QString CDialogVpw::CloseRefusalCaption() const { return Utf8(texts::kCloseRefusalCaption); }

}  // namespace vq
