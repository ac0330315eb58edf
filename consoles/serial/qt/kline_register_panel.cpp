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

#include "app/qt/edit_hex.h"

namespace vq {

using namespace kline_ids;

namespace {

QString Text(const char* text) { return QString::fromUtf8(text); }

template <typename W>
W* Named(W* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

}  // namespace

QLineEdit* KLineRegisterPanel::MakeDecimalEdit(int id, int maxLength, QWidget* parent) {
  auto* edit = Named(new QLineEdit(parent), id);
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  if (maxLength > 0) edit->setMaxLength(maxLength);
  return edit;
}

void KLineRegisterPanel::AddEditRows(QGridLayout* grid, const std::vector<PanelEditConfig>& edits, int firstRow) {
  QWidget* owner = grid->parentWidget();
  int row = firstRow;
  for (const PanelEditConfig& edit : edits) {
    grid->addWidget(new QLabel(Text(edit.label), owner), row, 0);
    grid->addWidget(MakeDecimalEdit(edit.id, edit.maxLength, owner), row, 1);
    grid->addWidget(new QLabel(Text(edit.unit), owner), row, 2);
    ++row;
  }
}

KLineRegisterPanel::KLineRegisterPanel(const KLinePanelConfig& config, QWidget* parent)
    : QWidget(parent), config_(config) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);

  // FMOD and bus radios side by side; each group is its own exclusive set.
  auto* radios = new QHBoxLayout;
  fmodGroup_ = new QGroupBox(Text(config.fmodTitle), this);
  auto* fmodColumn = new QVBoxLayout(fmodGroup_);
  for (const FmodRadioConfig& radio : config.fmodRadios) {
    fmodColumn->addWidget(Named(new QRadioButton(Text(radio.text), fmodGroup_), radio.id));
  }
  busGroup_ = new QGroupBox(Text(config.busTitle), this);
  auto* busColumn = new QVBoxLayout(busGroup_);
  for (const BusRadioConfig& radio : config.busRadios) {
    busColumn->addWidget(Named(new QRadioButton(Text(radio.text), busGroup_), radio.id));
  }
  if (config.enlBoxId != 0) {
    busColumn->addWidget(Named(new QCheckBox(Text(config.enlBoxText), busGroup_), config.enlBoxId));
  }
  radios->addWidget(fmodGroup_);
  radios->addWidget(busGroup_);
  column->addLayout(radios);

  // Baud rate and frame format.
  baudGroup_ = new QGroupBox(Text(config.baudTitle), this);
  auto* baud = new QGridLayout(baudGroup_);
  auto* baudCombo = Named(new QComboBox(baudGroup_), kBaudCombo);
  for (const BaudRateEntry& entry : g_BaudRateTable) baudCombo->addItem(Text(entry.label));
  baud->addWidget(baudCombo, 0, 0, 1, 2);
  baud->addWidget(new QLabel(Text(config.brgLabel), baudGroup_), 0, 2);
  baud->addWidget(MakeDecimalEdit(kBrgEdit, 5, baudGroup_), 0, 3);
  baud->addWidget(new QLabel(Text(config.calculatedLabel), baudGroup_), 1, 0, 1, 2);
  auto* rate = Named(new QLineEdit(baudGroup_), kCalculatedRate);
  rate->setReadOnly(true);
  baud->addWidget(rate, 1, 2, 1, 2);
  baud->addWidget(new QLabel(Text(config.dataParityLabel), baudGroup_), 2, 0);
  auto* dataParity = Named(new QComboBox(baudGroup_), kDataParity);
  for (const char* item : kDataParityItems) dataParity->addItem(Text(item));
  baud->addWidget(dataParity, 2, 1);
  baud->addWidget(new QLabel(Text(config.stopLabel), baudGroup_), 2, 2);
  auto* stop = Named(new QComboBox(baudGroup_), kStopBits);
  for (const char* item : kStopBitItems) stop->addItem(Text(item));
  baud->addWidget(stop, 2, 3);
  baud->addWidget(new QLabel(Text(kBaudNoteText), baudGroup_), 3, 0, 1, 4);
  column->addWidget(baudGroup_);

  frameTimeGroup_ = new QGroupBox(Text(config.frameTimeTitle), this);
  frameTimeGrid_ = new QGridLayout(frameTimeGroup_);
  AddEditRows(frameTimeGrid_, config.frameTimeEdits, 0);
  column->addWidget(frameTimeGroup_);

  if (config.fastInitTitle != nullptr) {
    fastInitGroup_ = new QGroupBox(Text(config.fastInitTitle), this);
    AddEditRows(new QGridLayout(fastInitGroup_), config.fastInitEdits, 0);
    column->addWidget(fastInitGroup_);
  }

  if (config.slowInitTitle != nullptr) {
    slowInitGroup_ = new QGroupBox(Text(config.slowInitTitle), this);
    auto* slow = new QGridLayout(slowInitGroup_);
    slow->addWidget(Named(new QCheckBox(Text(config.autoBaudText), slowInitGroup_), kAutoBaud), 0, 0, 1, 3);
    slow->addWidget(new QLabel(Text(config.triggerAddrLabel), slowInitGroup_), 1, 0);
    auto* trigger = Named(new CEditHex(slowInitGroup_), kTriggerAddr);
    trigger->setMaxLength(2);
    slow->addWidget(trigger, 1, 1);
    AddEditRows(slow, config.slowInitEdits, 2);
    const int conbRow = 2 + static_cast<int>(config.slowInitEdits.size());
    slow->addWidget(new QLabel(Text(config.conbTitle), slowInitGroup_), 0, 3);
    slow->addWidget(new QLabel(Text(config.conbText), slowInitGroup_), 1, 3, conbRow - 1, 1);
    column->addWidget(slowInitGroup_);
  }

  if (config.bitAdjLabel != nullptr) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(Text(config.bitAdjLabel), this));
    auto* bitadj = Named(new CEditHex(this), kBitAdj);
    bitadj->setMaxLength(2);
    row->addWidget(bitadj);
    row->addStretch(1);
    column->addLayout(row);
  }
  column->addStretch(1);
}

}  // namespace vq
