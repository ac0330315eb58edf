/*
 * Builds the CAN controller's register groups as widgets and lays the CAN windows out in two
 * columns around them. LayOutCanWindow puts a new CanRegisterPanel at the top of the left column;
 * the console adds its own groups to either column and calls CanWindowColumns::Finish last. The
 * panel constructor gives every control its number as objectName, names the table fields after
 * their headers and finally disables each control the config marks as fixed.
 */
#include "consoles/can/qt/can_register_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/qt/form.h"

namespace vq {

using namespace can_ids;
using namespace can_panel_texts;

// The QHBoxLayout created on the window becomes its layout. The panel is parented to the window,
// so the returned pointers are owned through Qt's parent tree.
CanWindowColumns LayOutCanWindow(QWidget* window, const CanPanelConfig& config) {
  using P = CanRegisterPanel;
  auto* columns = P::Tighten(new QHBoxLayout(window));
  auto* left = P::Tighten(new QVBoxLayout);
  columns->addLayout(left);
  auto* panel = new CanRegisterPanel(config, window);
  left->addWidget(panel);
  auto* right = P::Tighten(new QVBoxLayout);
  columns->addLayout(right);
  return {panel, left, right};
}

// Must be called after every group is added. The stretches go at the end of each column, so
// widgets added later would land below them instead of packing at the top.
void CanWindowColumns::Finish(QLayout* buttons) {
  left->addLayout(buttons);
  left->addStretch(1);
  right->addStretch(1);
}

// config_ keeps only a reference, so the config passed here must outlive the panel.
CanRegisterPanel::CanRegisterPanel(const CanPanelConfig& config, QWidget* parent)
    : QWidget(parent), config_(config) {
  auto* grid = Tighten(new QGridLayout(this));
  // Only the outer grid drops Tighten's margins, so the panel sits flush in its column; the groups
  // keep theirs.
  grid->setContentsMargins(0, 0, 0, 0);

  busGroup_ = new QGroupBox(Utf8(kBusTitle), this);
  auto* bus = Tighten(new QVBoxLayout(busGroup_));
  // The two radio buttons are siblings in busGroup_, so Qt makes them mutually exclusive; EN and
  // NSTB are independent checkboxes.
  bus->addWidget(Numbered(new QRadioButton(QStringLiteral("HIGH CAN"), busGroup_), kBusHigh));
  bus->addWidget(Numbered(new QRadioButton(QStringLiteral("Single Wire CAN"), busGroup_), kBusSingleWire));
  bus->addWidget(Numbered(new QCheckBox(QStringLiteral("EN=1"), busGroup_), kEn));
  bus->addWidget(Numbered(new QCheckBox(QStringLiteral("NSTB=1"), busGroup_), kNstb));

  modeGroup_ = new QGroupBox(Utf8(kModeTitle), this);
  auto* mode = Tighten(new QVBoxLayout(modeGroup_));
  mode->addWidget(Numbered(new QRadioButton(QStringLiteral("Normal<000>"), modeGroup_), kModeNormal));
  mode->addWidget(Numbered(new QRadioButton(QStringLiteral("Loopback<010>"), modeGroup_), kModeLoopback));
  mode->addWidget(Numbered(new QRadioButton(QStringLiteral("Listen<011>"), modeGroup_), kModeListen));
  mode->addStretch(1);

  bitGroup_ = new QGroupBox(Utf8(kBitTitle), this);
  auto* bit = Tighten(new QGridLayout(bitGroup_));
  auto* rates = Numbered(new QComboBox(bitGroup_), kBitRate);
  // Items are added in table order, so combo index i selects CanBitTimingTable row i.
  for (const CanBitTimingEntry& row : CanBitTimingTable) rates->addItem(Utf8(row.label));
  bit->addWidget(new QLabel(QStringLiteral("Baudrate:"), bitGroup_), 0, 0);
  bit->addWidget(rates, 0, 1, 1, 3);
  bit->addWidget(new QLabel(QStringLiteral("SJW:"), bitGroup_), 1, 0);
  bit->addWidget(MakeCombo(kSjw, kSjwItems, bitGroup_), 1, 1);
  bit->addWidget(new QLabel(QStringLiteral("BRP:"), bitGroup_), 1, 2);
  bit->addWidget(MakeDecimalEdit(kBrp, 2, bitGroup_, kNumberEditWidth), 1, 3);
  bit->addWidget(new QLabel(QStringLiteral("PRSEG:"), bitGroup_), 2, 0);
  bit->addWidget(MakeCombo(kPrseg, kTqItems, bitGroup_), 2, 1);
  bit->addWidget(new QLabel(QStringLiteral("SEG1PH:"), bitGroup_), 2, 2);
  bit->addWidget(MakeCombo(kSeg1ph, kTqItems, bitGroup_), 2, 3);
  bit->addWidget(new QLabel(QStringLiteral("SEG2PH:"), bitGroup_), 3, 0);
  bit->addWidget(MakeCombo(kSeg2ph, kTqItems, bitGroup_), 3, 1);

  filterGroup_ = new QGroupBox(Utf8(kFilterTitle), this);
  auto* filters = Tighten(new QGridLayout(filterGroup_));
  const char* const heads[] = {"", "SID+EID(29bits)", "SID-11bit", "EXIDE", "MSKSEL", "FxBP"};
  for (int c = 0; c < 6; ++c) filters->addWidget(new QLabel(Utf8(heads[c]), filterGroup_), 0, c);
  // Filter n takes grid row n + 1, below header row 0, and its cells follow the header order.
  for (int n = 0; n < kCanFilterCount; ++n) {
    const int row = n + 1;
    filters->addWidget(Numbered(new QCheckBox(QStringLiteral("F%1").arg(n), filterGroup_), kFilterEnable[n]), row, 0);
    filters->addWidget(MakeHexEdit(kFilter29[n], 8, filterGroup_), row, 1);
    filters->addWidget(MakeHexEdit(kFilter11[n], 3, filterGroup_), row, 2);
    filters->addWidget(MakeNumberCombo(kFilterExide[n], 2, filterGroup_), row, 3);
    filters->addWidget(MakeCombo(kFilterMskSel[n], kMskSelItems, filterGroup_), row, 4);
    filters->addWidget(MakeCombo(kFilterFxbp[n], kFxbpItems, filterGroup_), row, 5);
  }

  maskGroup_ = new QGroupBox(Utf8(kMaskTitle), this);
  auto* masks = Tighten(new QGridLayout(maskGroup_));
  const char* const maskHeads[] = {"", "SID+EID(29bits)", "SID-11bit", "MIDE"};
  for (int c = 0; c < 4; ++c) masks->addWidget(new QLabel(Utf8(maskHeads[c]), maskGroup_), 0, c);
  for (int n = 0; n < kCanMaskCount; ++n) {
    masks->addWidget(new QLabel(QStringLiteral("MASK%1").arg(n), maskGroup_), n + 1, 0);
    masks->addWidget(MakeHexEdit(kMask29[n], 8, maskGroup_), n + 1, 1);
    masks->addWidget(MakeHexEdit(kMask11[n], 3, maskGroup_), n + 1, 2);
    masks->addWidget(MakeNumberCombo(kMaskMide[n], 2, maskGroup_), n + 1, 3);
  }

  flowGroup_ = new QGroupBox(Utf8(kFlowTitle), this);
  auto* flow = Tighten(new QVBoxLayout(flowGroup_));
  flow->addWidget(Numbered(new QCheckBox(QStringLiteral("Enable Protocol"), flowGroup_), kEnableProtocol));
  // OP0E and OP1E exist only when the config asks for them. No lookup below uses them, so leaving
  // them out does not break the naming pass.
  if (config.hasOpEnables) {
    flow->addWidget(Numbered(new QCheckBox(QStringLiteral("OP0E Enable"), flowGroup_), kOp0e));
    flow->addWidget(Numbered(new QCheckBox(QStringLiteral("OP1E Enable"), flowGroup_), kOp1e));
  }
  auto* ptypeRow = new QHBoxLayout;
  ptypeRow->addWidget(new QLabel(QStringLiteral("PTYPE:"), flowGroup_));
  // PTYPE's items come from the config, so each console lists its own. Stretch factor 1 gives the
  // combo the rest of the row.
  QComboBox* ptype = MakeCombo(kPtype, config.ptypeItems, flowGroup_);
  ptypeRow->addWidget(ptype, 1);
  flow->addLayout(ptypeRow);

  // Bus, mode and bit timing fill row 0. The filters span all three columns of row 1. The masks
  // take two columns of row 2 and FLOWCTRL the third.
  grid->addWidget(busGroup_, 0, 0);
  grid->addWidget(modeGroup_, 0, 1);
  grid->addWidget(bitGroup_, 0, 2);
  grid->addWidget(filterGroup_, 1, 0, 1, 3);
  grid->addWidget(maskGroup_, 2, 0, 1, 2);
  grid->addWidget(flowGroup_, 2, 2);

  // Accessible names of the fields: the text of the label or header beside them (a button's
  // text is its name).
  for (int n = 0; n < kCanFilterCount; ++n) {
    // Each name joins the filter's tag with its header, e.g. "F3 SID+EID(29bits)". findChild finds
    // controls by the objectName that Numbered gave them, and its result is used directly, so
    // every number looked up here must have a control built above.
    const QString f = QStringLiteral("F%1 ").arg(n);
    findChild<QWidget*>(QString::number(kFilter29[n]))->setAccessibleName(f + Utf8(heads[1]));
    findChild<QWidget*>(QString::number(kFilter11[n]))->setAccessibleName(f + Utf8(heads[2]));
    findChild<QWidget*>(QString::number(kFilterExide[n]))->setAccessibleName(f + QStringLiteral("EXIDE"));
    findChild<QWidget*>(QString::number(kFilterMskSel[n]))->setAccessibleName(f + QStringLiteral("MSKSEL"));
    findChild<QWidget*>(QString::number(kFilterFxbp[n]))->setAccessibleName(f + QStringLiteral("FxBP"));
  }
  for (int n = 0; n < kCanMaskCount; ++n) {
    const QString m = QStringLiteral("MASK%1 ").arg(n);
    findChild<QWidget*>(QString::number(kMask29[n]))->setAccessibleName(m + Utf8(maskHeads[1]));
    findChild<QWidget*>(QString::number(kMask11[n]))->setAccessibleName(m + Utf8(maskHeads[2]));
    findChild<QWidget*>(QString::number(kMaskMide[n]))->setAccessibleName(m + QStringLiteral("MIDE"));
  }
  // These controls have a label beside them rather than a header, so each takes that label's text
  // as its name.
  const struct {
    int id;
    const char* name;
  } named[] = {{kBitRate, "Baudrate:"}, {kSjw, "SJW:"},       {kBrp, "BRP:"},    {kPrseg, "PRSEG:"},
               {kSeg1ph, "SEG1PH:"},    {kSeg2ph, "SEG2PH:"}, {kPtype, "PTYPE:"}};
  for (const auto& n : named) findChild<QWidget*>(QString::number(n.id))->setAccessibleName(Utf8(n.name));

  // The controls the console keeps at its defaults are shown, disabled.
  for (QWidget* child : findChildren<QWidget*>()) {
    bool ok = false;
    const int id = child->objectName().toInt(&ok);
    if (ok && config.IsDisabled(id)) child->setEnabled(false);
  }
}

}  // namespace vq
