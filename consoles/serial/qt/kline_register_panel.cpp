/*
 * Builds a serial console's register controls from its KLinePanelConfig, top to bottom in one
 * column: the FMOD and bus radio groups side by side, the baud group, the frame-time group, then
 * the fast-init, slow-init and BITADJ parts only when the config gives them a title or label. Each
 * value control is made by the form helpers with its number, so the console can bind it
 * afterwards. The panel keeps a reference to the config, so the config must outlive the panel; the
 * frame-time grid is kept so a console can add rows to it.
 */
#include "consoles/serial/qt/kline_register_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/qt/form.h"

namespace vq {

using namespace kline_ids;

namespace {

// Keeps `field` wide enough for `characters` of the widest of `alphabet` inside its frame, and one
// to spare, so a squeezed window never lets its longest value touch the edge.
void KeepRoomFor(QLineEdit* field, int characters, const QString& alphabet) {
  // A length of zero or less sets no minimum width.
  if (characters <= 0) return;
  // The sample is the widest character repeated characters+1 times: a five-digit decimal field is
  // measured on six copies of the widest digit.
  field->setMinimumWidth(LineEditWidthFor(field, QString(characters + 1, WidestCharacter(field, alphabet))));
}

}  // namespace

void KLineRegisterPanel::AddEditRows(QGridLayout* grid, const std::vector<PanelEditConfig>& edits, int firstRow) {
  // The grid must already be set on a widget, as every grid passed here is made with its group, so
  // that the fields and unit labels become that widget's children.
  QWidget* owner = grid->parentWidget();
  int row = firstRow;
  for (const PanelEditConfig& edit : edits) {
    // Each row has the label in column 0, the edit limited to maxLength characters in column 1 and
    // the unit in column 2, in config order from firstRow.
    QLineEdit* field = MakeDecimalEdit(edit.id, edit.maxLength, owner);
    KeepRoomFor(field, edit.maxLength, QStringLiteral("0123456789"));
    AddLabelled(grid, row, 0, edit.label, field);
    grid->addWidget(new QLabel(Utf8(edit.unit), owner), row, 2);
    ++row;
  }
}

KLineRegisterPanel::KLineRegisterPanel(const KLinePanelConfig& config, QWidget* parent)
    : QWidget(parent), config_(config) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);

  // FMOD and bus radios side by side; each group is its own exclusive set.
  auto* radios = new QHBoxLayout;
  fmodGroup_ = new QGroupBox(Utf8(config.fmodTitle), this);
  auto* fmodColumn = new QVBoxLayout(fmodGroup_);
  for (const FmodRadioConfig& radio : config.fmodRadios) {
    fmodColumn->addWidget(Numbered(new QRadioButton(Utf8(radio.text), fmodGroup_), radio.id));
  }
  busGroup_ = new QGroupBox(Utf8(config.busTitle), this);
  auto* busColumn = new QVBoxLayout(busGroup_);
  for (const BusRadioConfig& radio : config.busRadios) {
    busColumn->addWidget(Numbered(new QRadioButton(Utf8(radio.text), busGroup_), radio.id));
  }
  // An enlBoxId of 0 means the console has no such box.
  if (config.enlBoxId != 0) {
    busColumn->addWidget(Numbered(new QCheckBox(Utf8(config.enlBoxText), busGroup_), config.enlBoxId));
  }
  radios->addWidget(fmodGroup_);
  radios->addWidget(busGroup_);
  column->addLayout(radios);

  // Baud rate and frame format.
  baudGroup_ = new QGroupBox(Utf8(config.baudTitle), this);
  auto* baud = new QGridLayout(baudGroup_);
  auto* baudCombo = Numbered(new QComboBox(baudGroup_), kBaudCombo);
  // The items follow g_BaudRateTable's order, so an item index is an index into that table.
  for (const BaudRateEntry& entry : g_BaudRateTable) baudCombo->addItem(Utf8(entry.label));
  baud->addWidget(baudCombo, 0, 0, 1, 2);
  baud->addWidget(new QLabel(Utf8(config.brgLabel), baudGroup_), 0, 2);
  baud->addWidget(MakeDecimalEdit(kBrgEdit, 5, baudGroup_), 0, 3);
  baud->addWidget(new QLabel(Utf8(config.calculatedLabel), baudGroup_), 1, 0, 1, 2);
  baud->addWidget(MakeReadOnlyEdit(kCalculatedRate, baudGroup_), 1, 2, 1, 2);
  baud->addWidget(new QLabel(Utf8(config.dataParityLabel), baudGroup_), 2, 0);
  baud->addWidget(MakeCombo(kDataParity, kDataParityItems, baudGroup_), 2, 1);
  baud->addWidget(new QLabel(Utf8(config.stopLabel), baudGroup_), 2, 2);
  baud->addWidget(MakeCombo(kStopBits, kStopBitItems, baudGroup_), 2, 3);
  baud->addWidget(new QLabel(Utf8(kBaudNoteText), baudGroup_), 3, 0, 1, 4);
  column->addWidget(baudGroup_);

  frameTimeGroup_ = new QGroupBox(Utf8(config.frameTimeTitle), this);
  frameTimeGrid_ = new QGridLayout(frameTimeGroup_);
  AddEditRows(frameTimeGrid_, config.frameTimeEdits, 0);
  column->addWidget(frameTimeGroup_);

  // A null title leaves the group out and its accessor returns nullptr.
  if (config.fastInitTitle != nullptr) {
    fastInitGroup_ = new QGroupBox(Utf8(config.fastInitTitle), this);
    AddEditRows(new QGridLayout(fastInitGroup_), config.fastInitEdits, 0);
    column->addWidget(fastInitGroup_);
  }

  if (config.slowInitTitle != nullptr) {
    slowInitGroup_ = new QGroupBox(Utf8(config.slowInitTitle), this);
    auto* slow = new QGridLayout(slowInitGroup_);
    slow->addWidget(Numbered(new QCheckBox(Utf8(config.autoBaudText), slowInitGroup_), kAutoBaud), 0, 0, 1, 3);
    CEditHex* trigger = MakeHexEdit(kTriggerAddr, 2, slowInitGroup_);
    // The trigger edit's room comes from its own maxLength of two, measured with the widest hex
    // digit.
    KeepRoomFor(trigger, trigger->maxLength(), QStringLiteral("0123456789ABCDEF"));
    AddLabelled(slow, 1, 0, config.triggerAddrLabel, trigger);
    AddEditRows(slow, config.slowInitEdits, 2);
    // Auto-baud sits in row 0, the trigger in row 1 and the edits from row 2, so conbRow is the
    // row after the last edit; the CONB text spans rows 1 to conbRow-1. For example, with three
    // edits conbRow is 5 and the text covers rows 1 to 4, beside the trigger and every edit.
    const int conbRow = 2 + static_cast<int>(config.slowInitEdits.size());
    slow->addWidget(new QLabel(Utf8(config.conbTitle), slowInitGroup_), 0, 3);
    slow->addWidget(new QLabel(Utf8(config.conbText), slowInitGroup_), 1, 3, conbRow - 1, 1);
    column->addWidget(slowInitGroup_);
  }

  if (config.bitAdjLabel != nullptr) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(Utf8(config.bitAdjLabel), this);
    row->addWidget(label);
    CEditHex* bitadj = MakeHexEdit(kBitAdj, 2, this);
    // No grid here, so the buddy is set by hand in place of AddLabelled.
    label->setBuddy(bitadj);
    row->addWidget(bitadj);
    row->addStretch(1);
    column->addLayout(row);
  }
  // The stretch keeps the groups packed at the top when the panel is taller than its content.
  column->addStretch(1);
}

}  // namespace vq
