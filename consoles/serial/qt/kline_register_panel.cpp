#include "consoles/serial/qt/kline_register_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/qt/control_ids.h"
#include "app/qt/edit_hex.h"

namespace vq {

using namespace kline_ids;

namespace {

// Keeps `field` wide enough for `characters` of the widest of `alphabet` inside its frame, and one
// to spare, so a squeezed window never lets its longest value touch the edge.
void KeepRoomFor(QLineEdit* field, int characters, const QString& alphabet) {
  if (characters <= 0) return;
  field->setMinimumWidth(LineEditWidthFor(field, QString(characters + 1, WidestCharacter(field, alphabet))));
}

}  // namespace

QLineEdit* KLineRegisterPanel::MakeDecimalEdit(int id, int maxLength, QWidget* parent) {
  auto* edit = Numbered(new QLineEdit(parent), id);
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  if (maxLength > 0) edit->setMaxLength(maxLength);
  return edit;
}

void KLineRegisterPanel::AddEditRows(QGridLayout* grid, const std::vector<PanelEditConfig>& edits, int firstRow) {
  QWidget* owner = grid->parentWidget();
  int row = firstRow;
  for (const PanelEditConfig& edit : edits) {
    auto* label = new QLabel(Utf8(edit.label), owner);
    QLineEdit* field = MakeDecimalEdit(edit.id, edit.maxLength, owner);
    KeepRoomFor(field, edit.maxLength, QStringLiteral("0123456789"));
    label->setBuddy(field);  // the label names the edit (screen readers)
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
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
  for (const BaudRateEntry& entry : g_BaudRateTable) baudCombo->addItem(Utf8(entry.label));
  baud->addWidget(baudCombo, 0, 0, 1, 2);
  baud->addWidget(new QLabel(Utf8(config.brgLabel), baudGroup_), 0, 2);
  baud->addWidget(MakeDecimalEdit(kBrgEdit, 5, baudGroup_), 0, 3);
  baud->addWidget(new QLabel(Utf8(config.calculatedLabel), baudGroup_), 1, 0, 1, 2);
  auto* rate = Numbered(new QLineEdit(baudGroup_), kCalculatedRate);
  rate->setReadOnly(true);
  baud->addWidget(rate, 1, 2, 1, 2);
  baud->addWidget(new QLabel(Utf8(config.dataParityLabel), baudGroup_), 2, 0);
  auto* dataParity = Numbered(new QComboBox(baudGroup_), kDataParity);
  for (const char* item : kDataParityItems) dataParity->addItem(Utf8(item));
  baud->addWidget(dataParity, 2, 1);
  baud->addWidget(new QLabel(Utf8(config.stopLabel), baudGroup_), 2, 2);
  auto* stop = Numbered(new QComboBox(baudGroup_), kStopBits);
  for (const char* item : kStopBitItems) stop->addItem(Utf8(item));
  baud->addWidget(stop, 2, 3);
  baud->addWidget(new QLabel(Utf8(kBaudNoteText), baudGroup_), 3, 0, 1, 4);
  column->addWidget(baudGroup_);

  frameTimeGroup_ = new QGroupBox(Utf8(config.frameTimeTitle), this);
  frameTimeGrid_ = new QGridLayout(frameTimeGroup_);
  AddEditRows(frameTimeGrid_, config.frameTimeEdits, 0);
  column->addWidget(frameTimeGroup_);

  if (config.fastInitTitle != nullptr) {
    fastInitGroup_ = new QGroupBox(Utf8(config.fastInitTitle), this);
    AddEditRows(new QGridLayout(fastInitGroup_), config.fastInitEdits, 0);
    column->addWidget(fastInitGroup_);
  }

  if (config.slowInitTitle != nullptr) {
    slowInitGroup_ = new QGroupBox(Utf8(config.slowInitTitle), this);
    auto* slow = new QGridLayout(slowInitGroup_);
    slow->addWidget(Numbered(new QCheckBox(Utf8(config.autoBaudText), slowInitGroup_), kAutoBaud), 0, 0, 1, 3);
    auto* triggerLabel = new QLabel(Utf8(config.triggerAddrLabel), slowInitGroup_);
    slow->addWidget(triggerLabel, 1, 0);
    auto* trigger = Numbered(new CEditHex(slowInitGroup_), kTriggerAddr);
    trigger->setMaxLength(2);
    KeepRoomFor(trigger, trigger->maxLength(), QStringLiteral("0123456789ABCDEF"));
    triggerLabel->setBuddy(trigger);
    slow->addWidget(trigger, 1, 1);
    AddEditRows(slow, config.slowInitEdits, 2);
    const int conbRow = 2 + static_cast<int>(config.slowInitEdits.size());
    slow->addWidget(new QLabel(Utf8(config.conbTitle), slowInitGroup_), 0, 3);
    slow->addWidget(new QLabel(Utf8(config.conbText), slowInitGroup_), 1, 3, conbRow - 1, 1);
    column->addWidget(slowInitGroup_);
  }

  if (config.bitAdjLabel != nullptr) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(Utf8(config.bitAdjLabel), this);
    row->addWidget(label);
    auto* bitadj = Numbered(new CEditHex(this), kBitAdj);
    bitadj->setMaxLength(2);
    label->setBuddy(bitadj);
    row->addWidget(bitadj);
    row->addStretch(1);
    column->addLayout(row);
  }
  column->addStretch(1);
}

}  // namespace vq
