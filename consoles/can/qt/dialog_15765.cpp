/*
 * Builds the ISO 15765 console window and connects it to its Iso15765Console. The constructor
 * hands a new console, made with the dialog's timers, to Adopt. It then builds every control,
 * attaches the logic and disables the tester-present button until a run. BuildControls puts the
 * register panel and the tester-present group in the left column. The single frame, transport
 * settings, flow-control frames and First Frame go in the right column, and the buttons go under
 * the left column last.
 */
#include "consoles/can/qt/dialog_15765.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/console_table.h"
#include "app/qt/control_ids.h"
#include "app/qt/dialog_font.h"
#include "app/qt/form.h"
#include "consoles/can/qt/can_register_panel.h"

namespace vq {

using namespace iso15765_ids;

using P = CanRegisterPanel;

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

// Adopt takes the unique_ptr, and the dialog keeps only the raw pointer it returns. The captions
// come from the same console-table entry that gives the console its main-dialog button.
CDialog15765::CDialog15765(ConsoleHost* host)
    : ConsoleDialog(host, ConsoleEntryFor(ConsoleId::kIso15765).captions),
      logic_(Adopt(std::make_unique<Iso15765Console>(Timers()))) {
  setWindowTitle(Utf8(iso15765_texts::kCaption));
  // The controls are built before AttachLogic, so the logic is attached to a complete window.
  BuildControls();
  AttachLogic();
  // The window's first state: the tester-present button waits for a run.
  EnableControl(QString::number(kWakeToggle), false);
}

void CDialog15765::BuildControls() {
  // The panel is built from Iso15765PanelConfig and kept in panel_.
  CanWindowColumns columns = LayOutCanWindow(this, Iso15765PanelConfig());
  panel_ = columns.panel;

  // The single frame. Its fields and the tester present's are named after their group as well.
  auto* single = new QGroupBox(QStringLiteral("ISO15765-Single Frame (CTXB0)"), this);
  auto* s = P::Tighten(new QGridLayout(single));
  // Frame Type, FMT and DLC take their label as their name. ID and Data get names that include the
  // group, because the tester-present group has an ID and Data of its own. Data spans three
  // columns.
  AddLabelled(s, 0, 0, "Frame Type:", MakeCombo(kFrameType, iso15765_texts::kFrameTypeItems, single),
              FieldName::kAsLabel);
  AddLabelled(s, 0, 2, "FMT:", MakeCombo(kFrameFormat, iso15765_texts::kFormatItems, single), FieldName::kAsLabel);
  AddLabelled(s, 1, 0, "ID:", Named(MakeHexEdit(kId, 8, single, 90), "Single Frame ID:"));
  // The DLC is read-only: it is shown, not typed.
  AddLabelled(s, 1, 2, "DLC:", MakeReadOnlyEdit(kDlc, single, P::kValueWidth), FieldName::kAsLabel);
  AddLabelled(s, 2, 0, "Data:", Named(MakeHexEdit(kData, 23, single), "Single Frame Data:"), 3);
  columns.right->addWidget(single);

  // Transport settings.
  auto* transport = new QGroupBox(QStringLiteral("ISO15765 Transport (C15765TXFC / RXFC0 / RXFC1)"), this);
  auto* t = P::Tighten(new QGridLayout(transport));
  t->addWidget(new QLabel(QStringLiteral("C15765TXFC"), transport), 0, 0);
  t->addWidget(Numbered(new QCheckBox(QStringLiteral("LENM=1"), transport), kLenm), 0, 1);
  t->addWidget(Numbered(new QCheckBox(QStringLiteral("BSM=1"), transport), kBsm), 0, 2);
  t->addWidget(Numbered(new QCheckBox(QStringLiteral("STM=1"), transport), kStm), 0, 3);
  // C15765TXFC's flags take row 0 and its FILTER, BSIZE and N_AE fields rows 1 and 2.
  AddLabelled(t, 1, 0, "FILTER:", MakeNumberCombo(kTxFilter, 8, transport), FieldName::kAsLabel);
  AddLabelled(t, 1, 2, "BSIZE:", MakeDecimalEdit(kTxBsize, 3, transport, P::kNumberEditWidth), FieldName::kAsLabel);
  AddLabelled(t, 2, 0, "N_AE_TX: 0x", MakeHexEdit(kTxNaeTx, 2, transport, 40), FieldName::kAsLabel);
  AddLabelled(t, 2, 2, "N_AE_RX: 0x", MakeHexEdit(kTxNaeRx, 2, transport, 40), FieldName::kAsLabel);
  const struct {
    const char* name;
    int filter, bsize, nae;
  } rx[] = {{"C15765RXFC0", kRx0Filter, kRx0Bsize, kRx0NaeTx}, {"C15765RXFC1", kRx1Filter, kRx1Bsize, kRx1NaeTx}};
  // Each receive group takes two rows starting at row 3: RXFC0 uses rows 3–4 and RXFC1 rows 5–6.
  // The loop leaves row at 7 for N_BS/N_ST, and N_BR/N_CR go in row 8. The labels repeat, so each
  // field's name includes its group.
  int row = 3;
  for (const auto& g : rx) {
    const QString name = Utf8(g.name);
    t->addWidget(new QLabel(name, transport), row, 0);
    AddLabelled(t, row, 1, "FILTER:",
                Named(MakeNumberCombo(g.filter, 8, transport), name + QStringLiteral(" FILTER:")));
    AddLabelled(t, row + 1, 0, "BSIZE:",
                Named(MakeDecimalEdit(g.bsize, 3, transport, P::kNumberEditWidth), name + QStringLiteral(" BSIZE:")));
    AddLabelled(t, row + 1, 2, "N_AE_TX: 0x",
                Named(MakeHexEdit(g.nae, 2, transport, 40), name + QStringLiteral(" N_AE_TX:")));
    row += 2;
  }
  AddLabelled(t, row, 0, "N_BS:(x5ms)", MakeDecimalEdit(kNbs, 3, transport, P::kNumberEditWidth), FieldName::kAsLabel);
  AddLabelled(t, row, 2, "N_ST:(x100us)", MakeDecimalEdit(kNst, 3, transport, P::kNumberEditWidth),
              FieldName::kAsLabel);
  AddLabelled(t, row + 1, 0, "N_BR:(x100us)", MakeDecimalEdit(kNbr, 3, transport, P::kNumberEditWidth),
              FieldName::kAsLabel);
  // N_CR is read-only, unlike the three timers beside it.
  AddLabelled(t, row + 1, 2, "N_CR:", MakeReadOnlyEdit(kNcr, transport, P::kValueWidth), FieldName::kAsLabel);
  columns.right->addWidget(transport);

  // The flow-control frames; their data edits show up to seven bytes.
  auto* fcGroup = new QGroupBox(QStringLiteral("Flow Control Frames (FC0/CTXB6, FC1/CTXB7)"), this);
  auto* f = P::Tighten(new QGridLayout(fcGroup));
  // The addressing radios are siblings in fcGroup, so Qt makes them mutually exclusive.
  f->addWidget(Numbered(new QRadioButton(QStringLiteral("Standard-11bits"), fcGroup), kAddr11), 0, 0, 1, 2);
  f->addWidget(Numbered(new QRadioButton(QStringLiteral("Extended-29bits"), fcGroup), kAddr29), 0, 2, 1, 2);
  const char* const heads[] = {"", "ID", "DLC", "N_AE", "PCI", "BS ST +opt Data"};
  for (int c = 0; c < 6; ++c) f->addWidget(new QLabel(Utf8(heads[c]), fcGroup), 1, c);
  // FC n takes row n + 2, below the radio row and the header row. Each cell is named with the tag
  // and its header, e.g. "FC1 PCI", while the row label drops the trailing space.
  for (int n = 0; n < 2; ++n) {
    const QString name = QStringLiteral("FC%1 ").arg(n);
    f->addWidget(new QLabel(name.trimmed(), fcGroup), n + 2, 0);
    QWidget* cells[] = {MakeHexEdit(kFcId[n], 8, fcGroup, 80), MakeReadOnlyEdit(kFcDlc[n], fcGroup, 30),
                        MakeHexEdit(kFcNae[n], 2, fcGroup, 30), MakeHexEdit(kFcPci[n], 2, fcGroup, 30),
                        MakeBytesEdit(kFcData[n], 0, fcGroup, 7)};
    for (int c = 0; c < 5; ++c) {
      f->addWidget(cells[c], n + 2, c + 1);
      cells[c]->setAccessibleName(name + Utf8(heads[c + 1]));
    }
  }
  columns.right->addWidget(fcGroup);

  // The First Frame and its long buffer; its data edit shows six bytes.
  auto* ffGroup = new QGroupBox(QStringLiteral("First Frame (FF/CTXB5)"), this);
  auto* g = P::Tighten(new QGridLayout(ffGroup));
  const char* const ffHeads[] = {"ID", "DLC", "N_AE", "PCI", "Len", "Length  Data6(5)"};
  // Only the First Frame's ID and data are editable; its DLC, N_AE, PCI and length fields are
  // read-only.
  QWidget* ffCells[] = {MakeHexEdit(kFfId, 8, ffGroup, 80),          MakeReadOnlyEdit(kFfDlc, ffGroup, 30),
                        MakeReadOnlyEdit(kFfNae, ffGroup, 30),       MakeReadOnlyEdit(kFfPci, ffGroup, 30),
                        MakeReadOnlyEdit(kFfLengthLow, ffGroup, 30), MakeBytesEdit(kFfData, 0, ffGroup, 6)};
  // Each header sits in row 0 above its cell in row 1, and the cell is named like "FF Len".
  for (int c = 0; c < 6; ++c) {
    g->addWidget(new QLabel(Utf8(ffHeads[c]), ffGroup), 0, c);
    g->addWidget(ffCells[c], 1, c);
    ffCells[c]->setAccessibleName(QStringLiteral("FF ") + Utf8(ffHeads[c]));
  }
  AddLabelled(g, 2, 0, "Valid Data Length: ", MakeDecimalEdit(kMessageLength, 3, ffGroup, P::kNumberEditWidth),
              FieldName::kAsLabel);
  g->addWidget(new QLabel(QStringLiteral("Message Buffer MAX:252bytes valid"), ffGroup), 2, 2, 1, 4);
  // The buffer spans all six columns at a fixed 48-pixel height.
  auto* buffer = Named(Numbered(new CEditHexMulti(ffGroup), kLongBuffer), "Message Buffer");
  buffer->setFont(DialogFont());
  buffer->setFixedHeight(48);
  g->addWidget(buffer, 3, 0, 1, 6);
  columns.right->addWidget(ffGroup);

  // Tester present.
  auto* wake = new QGroupBox(QStringLiteral("Tester Present"), this);
  auto* w = P::Tighten(new QGridLayout(wake));
  AddLabelled(w, 0, 0, "ID:", Named(MakeHexEdit(kTesterId, 11, wake, 90), "Tester Present ID:"));
  AddLabelled(w, 0, 2, "Timer:",
              Named(MakeDecimalEdit(kTesterTimer, 4, wake, P::kNumberEditWidth), "Tester Present Timer:"));
  AddLabelled(w, 1, 0, "Data:", Named(MakeHexEdit(kTesterData, 34, wake), "Tester Present Data:"), 3);
  // Unlike the other groups, tester present goes in the left column, under the register panel and
  // above the buttons.
  columns.left->addWidget(wake);

  // Called after every group is added, so the buttons and the closing stretches come last.
  columns.Finish(MakeButtons(kButtons, 3));
}

}  // namespace vq
