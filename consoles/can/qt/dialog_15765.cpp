#include "consoles/can/qt/dialog_15765.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/console_captions.h"
#include "app/qt/control_ids.h"
#include "app/qt/dialog_font.h"
#include "app/qt/edit_hex.h"
#include "consoles/can/qt/can_register_panel.h"

namespace vq {

using namespace iso15765_ids;

namespace {

template <typename L>
L* Tight(L* layout) {
  layout->setContentsMargins(4, 2, 4, 2);
  layout->setSpacing(2);
  return layout;
}

QLineEdit* ReadOnly(int id, QWidget* parent, int width = 40) {
  auto* edit = Numbered(new QLineEdit(parent), id);
  edit->setReadOnly(true);
  edit->setMaximumWidth(width);
  return edit;
}

// A hex edit at most `width` pixels wide (0: as the layout gives), but never narrower than its
// longest text.
QLineEdit* Hex(int id, int maxLength, QWidget* parent, int width = 0) {
  QLineEdit* edit = CanRegisterPanel::MakeHexEdit(id, maxLength, parent);
  if (width > 0) edit->setMaximumWidth(std::max(width, edit->minimumSizeHint().width()));
  return edit;
}

QLineEdit* Decimal(int id, int maxLength, QWidget* parent) { return CanRegisterPanel::MakeDecimalEdit(id, maxLength, parent); }

template <size_t N>
QComboBox* Combo(int id, const char* const (&items)[N], QWidget* parent) {
  auto* combo = Numbered(new QComboBox(parent), id);
  for (const char* item : items) combo->addItem(Utf8(item));
  return combo;
}

// A control with its accessible name, for a label that more than one field of the window has.
QWidget* Named(QWidget* control, const char* name) {
  control->setAccessibleName(Utf8(name));
  return control;
}

// A label and its control, with the label's text as the control's accessible name.
void Labelled(QGridLayout* grid, int row, int column, const char* label, QWidget* control, int span = 1) {
  grid->addWidget(new QLabel(Utf8(label), control->parentWidget()), row, column);
  grid->addWidget(control, row, column + 1, 1, span);
  if (control->accessibleName().isEmpty()) control->setAccessibleName(Utf8(label).trimmed());
}

}  // namespace

// The buttons, three a row. "Start WakeMsg" is enabled by Start and disabled by Stop.
const std::vector<ConsoleButton> kButtons = {
    {kReceiveAll, "Set for Receive All", ButtonRole::kAction},
    {kObd11, "set For OBD2 11bits ", ButtonRole::kAction},
    {kObd29, "set For OBD2 29bits", ButtonRole::kAction},
    {kSetAndRun, "Set and Run", ButtonRole::kStart},
    {kStop, "Stop", ButtonRole::kStop},
    {kSend, "Send", ButtonRole::kRun},
    {kSendMulti, "Send Multi Frame", ButtonRole::kRun},
    {kWakeToggle, "Start WakeMsg", ButtonRole::kAction},
    {kExit, "Exit", ButtonRole::kExit},
};

CDialog15765::CDialog15765(ConsoleHost* host)
    : ConsoleDialog(host, ConsoleEntryFor(ConsoleId::kIso15765).captions),
      logic_(Adopt(std::make_unique<Iso15765Console>(Timers()))) {
  setWindowTitle(Utf8(iso15765_texts::kCaption));
  BuildControls();
  AttachLogic();
  // The window's first state: the tester-present button waits for a run.
  EnableControl(QString::number(kWakeToggle), false);
}

void CDialog15765::BuildControls() {
  auto* columns = Tight(new QHBoxLayout(this));
  auto* left = Tight(new QVBoxLayout);
  columns->addLayout(left);
  panel_ = new CanRegisterPanel(Iso15765PanelConfig(), this);
  left->addWidget(panel_);
  auto* right = Tight(new QVBoxLayout);
  columns->addLayout(right);

  // The single frame.
  auto* single = new QGroupBox(QStringLiteral("ISO15765-Single Frame (CTXB0)"), this);
  auto* s = Tight(new QGridLayout(single));
  Labelled(s, 0, 0, "Frame Type:", Combo(kFrameType, iso15765_texts::kFrameTypeItems, single));
  Labelled(s, 0, 2, "FMT:", Combo(kFrameFormat, iso15765_texts::kFormatItems, single));
  // The single frame's and the tester present's fields are named after their group as well.
  Labelled(s, 1, 0, "ID:", Named(Hex(kId, 8, single, 90), "Single Frame ID:"));
  Labelled(s, 1, 2, "DLC:", ReadOnly(kDlc, single));
  Labelled(s, 2, 0, "Data:", Named(Hex(kData, 23, single), "Single Frame Data:"), 3);
  right->addWidget(single);

  // Transport settings.
  auto* transport = new QGroupBox(QStringLiteral("ISO15765 Transport (C15765TXFC / RXFC0 / RXFC1)"), this);
  auto* t = Tight(new QGridLayout(transport));
  t->addWidget(new QLabel(QStringLiteral("C15765TXFC"), transport), 0, 0);
  t->addWidget(Numbered(new QCheckBox(QStringLiteral("LENM=1"), transport), kLenm), 0, 1);
  t->addWidget(Numbered(new QCheckBox(QStringLiteral("BSM=1"), transport), kBsm), 0, 2);
  t->addWidget(Numbered(new QCheckBox(QStringLiteral("STM=1"), transport), kStm), 0, 3);
  Labelled(t, 1, 0, "FILTER:", Combo(kTxFilter, iso15765_texts::kFilterItems, transport));
  Labelled(t, 1, 2, "BSIZE:", Decimal(kTxBsize, 3, transport));
  Labelled(t, 2, 0, "N_AE_TX: 0x", Hex(kTxNaeTx, 2, transport, 40));
  Labelled(t, 2, 2, "N_AE_RX: 0x", Hex(kTxNaeRx, 2, transport, 40));
  const struct {
    const char* name;
    int filter, bsize, nae;
  } rx[] = {{"C15765RXFC0", kRx0Filter, kRx0Bsize, kRx0NaeTx}, {"C15765RXFC1", kRx1Filter, kRx1Bsize, kRx1NaeTx}};
  int row = 3;
  for (const auto& g : rx) {
    t->addWidget(new QLabel(Utf8(g.name), transport), row, 0);
    Labelled(t, row, 1, "FILTER:", Combo(g.filter, iso15765_texts::kFilterItems, transport));
    Labelled(t, row + 1, 0, "BSIZE:", Decimal(g.bsize, 3, transport));
    Labelled(t, row + 1, 2, "N_AE_TX: 0x", Hex(g.nae, 2, transport, 40));
    findChild<QWidget*>(QString::number(g.filter))->setAccessibleName(Utf8(g.name) + QStringLiteral(" FILTER:"));
    findChild<QWidget*>(QString::number(g.bsize))->setAccessibleName(Utf8(g.name) + QStringLiteral(" BSIZE:"));
    findChild<QWidget*>(QString::number(g.nae))->setAccessibleName(Utf8(g.name) + QStringLiteral(" N_AE_TX:"));
    row += 2;
  }
  Labelled(t, row, 0, "N_BS:(x5ms)", Decimal(kNbs, 3, transport));
  Labelled(t, row, 2, "N_ST:(x100us)", Decimal(kNst, 3, transport));
  Labelled(t, row + 1, 0, "N_BR:(x100us)", Decimal(kNbr, 3, transport));
  Labelled(t, row + 1, 2, "N_CR:", ReadOnly(kNcr, transport));
  right->addWidget(transport);

  // The flow-control frames.
  auto* fcGroup = new QGroupBox(QStringLiteral("Flow Control Frames (FC0/CTXB6, FC1/CTXB7)"), this);
  auto* f = Tight(new QGridLayout(fcGroup));
  f->addWidget(Numbered(new QRadioButton(QStringLiteral("Standard-11bits"), fcGroup), kAddr11), 0, 0, 1, 2);
  f->addWidget(Numbered(new QRadioButton(QStringLiteral("Extended-29bits"), fcGroup), kAddr29), 0, 2, 1, 2);
  const char* const heads[] = {"", "ID", "DLC", "N_AE", "PCI", "BS ST +opt Data"};
  for (int c = 0; c < 6; ++c) f->addWidget(new QLabel(Utf8(heads[c]), fcGroup), 1, c);
  for (int n = 0; n < 2; ++n) {
    const QString name = QStringLiteral("FC%1 ").arg(n);
    f->addWidget(new QLabel(name.trimmed(), fcGroup), n + 2, 0);
    QWidget* cells[] = {Hex(kFcId[n], 8, fcGroup, 80), ReadOnly(kFcDlc[n], fcGroup, 30), Hex(kFcNae[n], 2, fcGroup, 30),
                        Hex(kFcPci[n], 2, fcGroup, 30), Hex(kFcData[n], 0, fcGroup)};
    for (int c = 0; c < 5; ++c) {
      f->addWidget(cells[c], n + 2, c + 1);
      cells[c]->setAccessibleName(name + Utf8(heads[c + 1]));
    }
  }
  right->addWidget(fcGroup);

  // The First Frame and its long buffer.
  auto* ffGroup = new QGroupBox(QStringLiteral("First Frame (FF/CTXB5)"), this);
  auto* g = Tight(new QGridLayout(ffGroup));
  const char* const ffHeads[] = {"ID", "DLC", "N_AE", "PCI", "Len", "Length  Data6(5)"};
  QWidget* ffCells[] = {Hex(kFfId, 8, ffGroup, 80), ReadOnly(kFfDlc, ffGroup, 30),  ReadOnly(kFfNae, ffGroup, 30),
                        ReadOnly(kFfPci, ffGroup, 30), ReadOnly(kFfLengthLow, ffGroup, 30), Hex(kFfData, 0, ffGroup)};
  for (int c = 0; c < 6; ++c) {
    g->addWidget(new QLabel(Utf8(ffHeads[c]), ffGroup), 0, c);
    g->addWidget(ffCells[c], 1, c);
    ffCells[c]->setAccessibleName(QStringLiteral("FF ") + Utf8(ffHeads[c]));
  }
  Labelled(g, 2, 0, "Valid Data Length: ", Decimal(kMessageLength, 3, ffGroup), 1);
  g->addWidget(new QLabel(QStringLiteral("Message Buffer MAX:252bytes valid"), ffGroup), 2, 2, 1, 4);
  auto* buffer = Numbered(new CEditHexMulti(ffGroup), kLongBuffer);
  buffer->setFont(DialogFont());
  buffer->setAccessibleName(QStringLiteral("Message Buffer"));
  buffer->setFixedHeight(48);
  g->addWidget(buffer, 3, 0, 1, 6);
  right->addWidget(ffGroup);
  // The flow-control frames' data edits show up to seven bytes, the First Frame's own data six.
  for (int n = 0; n < 2; ++n) findChild<CEditHex*>(QString::number(kFcData[n]))->KeepRoomForBytes(7);
  findChild<CEditHex*>(QString::number(kFfData))->KeepRoomForBytes(6);

  // Tester present.
  auto* wake = new QGroupBox(QStringLiteral("Tester Present"), this);
  auto* w = Tight(new QGridLayout(wake));
  Labelled(w, 0, 0, "ID:", Named(Hex(kTesterId, 11, wake, 90), "Tester Present ID:"));
  Labelled(w, 0, 2, "Timer:", Named(Decimal(kTesterTimer, 4, wake), "Tester Present Timer:"));
  Labelled(w, 1, 0, "Data:", Named(Hex(kTesterData, 34, wake), "Tester Present Data:"), 3);
  left->addWidget(wake);

  left->addLayout(MakeButtons(kButtons, 3));
  left->addStretch(1);
  right->addStretch(1);
}

}  // namespace vq
