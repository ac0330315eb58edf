/*
 * Builds the J1850 console window, in VPW or PWM mode, and carries events between it and
 * J1850Console. The constructor picks the console entry and caption by pwmMode and gives the same
 * flag to the console. It builds three columns and registers a view listener, so the console can
 * ask for the header bits and lists to be redrawn. It then attaches the logic and applies the
 * console's timer-stop answer. CListSectorLock shows the header byte as eight clickable bit cells
 * and reports each toggle as a packed byte. The filter and IFR lists keep each line's value as
 * item data, so removals send the console values rather than texts.
 */
#include "consoles/serial/qt/dialog_vpw.h"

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

#include "app/console_table.h"
#include "app/qt/control_ids.h"
#include "app/qt/form.h"

namespace vq {

using namespace j1850_ids;
namespace texts = j1850_texts;

namespace {

// The width in pixels of each of the eight bit columns of the header table.
constexpr int kBitColumnWidth = 30;

// The buttons the console base wires to the logic, by group.
const std::vector<ConsoleButton> kSettingButtons = {
    {kReceiveAll, "Set receive all(No IFR)", ButtonRole::kAction},
    {kObd2Default, "SAE OBD2 Default", ButtonRole::kAction},
};
const std::vector<ConsoleButton> kSendButtons = {
    {kSend, "Send Frame", ButtonRole::kRun},
};
const std::vector<ConsoleButton> kKeepWakeButtons = {
    {kKeepWake, texts::kKeepWakeStart, ButtonRole::kRun},
};
const std::vector<ConsoleButton> kRunButtons = {
    {kSetAndRun, "Set and Run", ButtonRole::kStart},
    {kStop, "STOP", ButtonRole::kStop},
    {kExit, "Exit", ButtonRole::kExit},
};

// Extended selection lets several lines be selected and removed at once. The height stays between
// 60 and 180 pixels.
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
  // Values come out in row order, one per selected line. An empty selection gives an empty vector.
  std::vector<uint8_t> values;
  for (int row = 0; row < list->count(); ++row) {
    if (list->item(row)->isSelected()) values.push_back(static_cast<uint8_t>(list->item(row)->data(Qt::UserRole).toInt()));
  }
  return values;
}

void FillList(QListWidget* list, const std::vector<std::pair<uint8_t, std::string>>& lines) {
  // Clearing first drops both the old lines and any selection; each new line stores its value
  // under Qt::UserRole.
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
  // Column 0 gets no width, so only the eight bit columns 1 to 8 show.
  setColumnWidth(0, 0);
  for (int column = 1; column < 9; ++column) setColumnWidth(column, kBitColumnWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // No selection: a click only toggles a bit and does not highlight a cell.
  setSelectionMode(QAbstractItemView::NoSelection);
  setShowGrid(true);
  for (int column = 0; column < 9; ++column) {
    auto* cell = new QTableWidgetItem;
    cell->setTextAlignment(Qt::AlignCenter);
    setItem(0, column, cell);
  }
  // The fixed size fits exactly eight 30-pixel columns, 240 pixels, plus the frame on both sides.
  // With the height of the header and one row, no scroll bars are needed.
  setFixedSize(8 * kBitColumnWidth + 2 * frameWidth(), horizontalHeader()->height() + rowHeight(0) + 2 * frameWidth());
  setAccessibleName(QStringLiteral("Header bits"));
  // A click on a cell or on its header title toggles the same column.
  connect(this, &QTableWidget::cellClicked, this, [this](int, int column) { ToggleColumn(column); });
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) { ToggleColumn(column); });
}

void CListSectorLock::SetCells(const std::array<std::string, 8>& cells) {
  // Column i + 1 shows cells[i], so cells[0] sits in the first visible column.
  for (int i = 0; i < 8; ++i) item(0, i + 1)->setText(QString::fromStdString(cells[static_cast<size_t>(i)]));
}

std::array<std::string, 8> CListSectorLock::Cells() const {
  std::array<std::string, 8> cells;
  for (int i = 0; i < 8; ++i) cells[static_cast<size_t>(i)] = item(0, i + 1)->text().toStdString();
  return cells;
}

void CListSectorLock::ToggleColumn(int column) {
  // Column 0 and clicks on a disabled table are ignored.
  if (column < 1 || column > 8 || !isEnabled()) return;
  std::array<std::string, 8> cells = Cells();
  // Column c toggles bit cell c - 1, so column 8 toggles cells[7]. The packed byte of the new
  // cells is then emitted.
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
  // The listener is set before attaching, so refresh requests from the console reach this window
  // as soon as the logic is wired.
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
    // The cap never goes below what a column needs. If the setup column's size hint were 320
    // pixels, its cap would be 320 instead of 300.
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
  const struct {
    const char* heading;
    // Each ids array is indexed by pattern, k from 0 to 7.
    const int* ids;  // one a pattern
    int items;
  } yzzColumns[] = {{"IFRT", kYzzIfrt, 4}, {"NB", kYzzNb, 2}, {"IDSEL", kYzzIdsel, 8}, {"IFR3SEL", kYzzIfr3sel, 2}};
  yzz->addWidget(new QLabel(QStringLiteral("YZZ"), yzzGroup), 0, 0);
  for (int c = 0; c < 4; ++c) yzz->addWidget(new QLabel(Utf8(yzzColumns[c].heading), yzzGroup), 0, c + 1);
  for (int k = 0; k < 8; ++k) {
    // k is written as three binary digits: k = 5 gives "101".
    const QString pattern = QStringLiteral("%1").arg(k, 3, 2, QChar('0'));
    yzz->addWidget(new QLabel(pattern, yzzGroup), k + 1, 0);
    for (int c = 0; c < 4; ++c) {
      const auto& column = yzzColumns[c];
      // Each combo is named by its column heading and pattern, for example "IDSEL 101", since the
      // grid has no label beside it.
      yzz->addWidget(Named(MakeNumberCombo(column.ids[k], column.items, yzzGroup),
                           Utf8(column.heading) + QStringLiteral(" ") + pattern),
                     k + 1, c + 1);
    }
  }
  layout->addWidget(yzzGroup);

  // ID buffer and IFR3 buffers.
  auto* buffers = new QGridLayout;
  AddLabelled(buffers, 0, 0, "IDBUFF:", MakeBytesEdit(kIdbuff, 24, group), FieldName::kAsLabel);
  AddLabelled(buffers, 1, 0, "IFR3_B0:", MakeBytesEdit(kIfr3B0, 30, group), FieldName::kAsLabel);
  AddLabelled(buffers, 2, 0, "IFR3_B1:", MakeBytesEdit(kIfr3B1, 30, group), FieldName::kAsLabel);
  // The IFR3 buffer lengths sit in read-only edits to the right of their buffers.
  buffers->addWidget(Named(MakeReadOnlyEdit(kIfr3B0Length, group, 40), "IFR3_B0 length"), 1, 2);
  buffers->addWidget(Named(MakeReadOnlyEdit(kIfr3B1Length, group, 40), "IFR3_B1 length"), 2, 2);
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
  // Each filter kind has its radio button on row 0 and its list below it, in its own column.
  for (int k = 0; k < 3; ++k) {
    filter->addWidget(Numbered(new QRadioButton(Utf8(kinds[k].text), filterGroup), kinds[k].radio), 0, k);
    auto* list = ListBox(kinds[k].list, filterGroup);
    list->setAccessibleName(Utf8(kinds[k].text));
    filter->addWidget(list, 1, k);
  }
  auto* valueLabel = new QLabel(QStringLiteral("0X"), filterGroup);
  auto* value = MakeHexEdit(kFilterValue, 2, filterGroup);
  value->setAccessibleName(QStringLiteral("0X"));
  valueLabel->setBuddy(value);
  filter->addWidget(valueLabel, 2, 0, Qt::AlignRight);
  filter->addWidget(value, 2, 1);
  auto* filterButtons = new QHBoxLayout;
  filterButtons->addLayout(MakeButtons({{kFilterAdd, "ADD", ButtonRole::kAction}}, 1));
  // Remove is a plain button wired below, because it sends the selected values rather than going
  // through a button list.
  filterButtons->addWidget(MakeButton(kFilterRemove, "Remove", filterGroup));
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
  auto* id = MakeHexEdit(kIfrId, 2, ifrGroup);
  id->setMaximumWidth(60);
  id->setAccessibleName(QStringLiteral("IDIFRCON ID"));  // the frame's ID field is "Frame ID"
  idLabel->setBuddy(id);
  ifr->addWidget(idLabel, 1, 0);
  ifr->addWidget(id, 2, 0);
  for (int c = 0; c < 4; ++c) {
    auto* combo = MakeNumberCombo(combos[c].id, combos[c].items, ifrGroup);
    combo->setCurrentIndex(-1);  // nothing chosen until the user chooses
    combo->setAccessibleName(Utf8(combos[c].label));
    // IFRT, IDSEL and IFR3SEL share rows 1 and 2 beside the ID field; NB, the fourth, goes on row
    // 3 beside its label.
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
  ifrButtons->addWidget(MakeButton(kIfrRemove, "Remove", ifrGroup));
  ifr->addLayout(ifrButtons, 4, 0, 1, 4);
  layout->addWidget(ifrGroup);

  // Selecting in one filter list clears the other two.
  for (int listId : {kPhysicalList, kFunctionalList, kHeaderIdList}) {
    connect(List(listId), &QListWidget::itemSelectionChanged, this, [this, listId] {
      // Clearing another list's selection fires that list's own signal with nothing selected. This
      // early return stops the chain there.
      if (List(listId)->selectedItems().isEmpty()) return;
      for (int other : {kPhysicalList, kFunctionalList, kHeaderIdList}) {
        if (other != listId) List(other)->clearSelection();
      }
    });
  }
  connect(findChild<QPushButton*>(QString::number(kFilterRemove)), &QPushButton::clicked, this, [this] {
    // All three lists' selections are sent. Selecting in one list clears the others, so usually
    // only one of them has values.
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
  // The header bit table spans the four columns above ID, Target, Source and DLC.
  headerBits_ = Numbered(new CListSectorLock(frameGroup), kHeaderBits);
  frame->addWidget(headerBits_, 0, 0, 1, 4);
  const struct {
    int id;
    const char* label;
  } fields[] = {{kId, "ID"}, {kTarget, "Target"}, {kSource, "Source"}, {kDlc, "DLC"}};
  for (int c = 0; c < 4; ++c) {
    auto* label = new QLabel(Utf8(fields[c].label), frameGroup);
    // DLC is a read-only edit; ID, Target and Source are two-digit hex edits.
    QLineEdit* edit =
        fields[c].id == kDlc ? MakeReadOnlyEdit(kDlc, frameGroup) : MakeHexEdit(fields[c].id, 2, frameGroup);
    // "Frame ID": the IDIFRCON group has an ID field too.
    edit->setAccessibleName(fields[c].id == kId ? QStringLiteral("Frame ID") : Utf8(fields[c].label));
    label->setBuddy(edit);
    frame->addWidget(label, 1, c);
    frame->addWidget(edit, 2, c);
  }
  frame->addWidget(new QLabel(QStringLiteral("DATA:"), frameGroup), 3, 0);
  auto* data = MakeBytesEdit(kData, 30, frameGroup);
  data->setAccessibleName(QStringLiteral("DATA"));
  frame->addWidget(data, 4, 0, 1, 4);
  frame->addLayout(MakeButtons(kSendButtons, 1), 5, 0, 1, 4);
  layout->addWidget(frameGroup);

  auto* wakeGroup = new QGroupBox(QStringLiteral("KeepWake Frame"), column);
  auto* wake = new QGridLayout(wakeGroup);
  AddLabelled(wake, 0, 0, "ID+Data:", Named(MakeHexEdit(kKeepWakeData, 34, wakeGroup), "KeepWake ID+Data"), 2);
  auto* period = Named(Numbered(new QLineEdit(wakeGroup), kKeepWakePeriod), "KeepWake Timer (ms)");
  // At most four characters, so the period typed as digits is at most 9999 ms.
  period->setMaxLength(4);
  AddLabelled(wake, 1, 0, "Timer:", period);
  wake->addWidget(new QLabel(QStringLiteral("ms"), wakeGroup), 1, 2);
  wake->addLayout(MakeButtons(kKeepWakeButtons, 1), 2, 0, 1, 3);
  layout->addWidget(wakeGroup);

  layout->addLayout(MakeButtons(kRunButtons, 2));
  layout->addStretch(1);

  // Each toggled bit sends the new header byte to the console, and the window applies its answer.
  connect(headerBits_, &CListSectorLock::HeaderByteChanged, this,
          [this](uint8_t value) { Apply(logic_->OnHeaderByte(value)); });
  return column;
}

// Looks the list up by its number among all descendants, so it finds lists in any column.
QListWidget* CDialogVpw::List(int id) const { return findChild<QListWidget*>(QString::number(id)); }

void CDialogVpw::RefreshViews(bool lists) {
  // The header bits are always redrawn; the four lists are refilled only when lists is true.
  headerBits_->SetCells(logic_->HeaderBitCells());
  if (!lists) return;
  FillList(List(kPhysicalList), logic_->FilterLines(kFilterKindPhysical));
  FillList(List(kFunctionalList), logic_->FilterLines(kFilterKindFunctional));
  FillList(List(kHeaderIdList), logic_->FilterLines(kFilterKindHeaderId));
  FillList(List(kIfrList), logic_->IfrLines());
}

// The caption used when closing is refused.
QString CDialogVpw::CloseRefusalCaption() const { return Utf8(texts::kCloseRefusalCaption); }

}  // namespace vq
