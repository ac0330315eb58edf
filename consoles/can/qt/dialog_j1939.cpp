/*
 * Builds the J1939 console window and connects it to J1939Console. The constructor hands a new
 * console, made with the dialog's timers, to Adopt, builds the controls, attaches the logic and
 * moves the message buffer's cursor to its start. BuildControls leaves only the register panel in
 * the left column, above the buttons. The right column gets four groups: the single frame with its
 * identifier read-outs, the transport registers, the two CTS frames, and the TP.CM/TP.DT transfer
 * with the message buffer.
 */
#include "consoles/can/qt/dialog_j1939.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/console_table.h"
#include "app/qt/control_ids.h"
#include "app/qt/dialog_font.h"
#include "app/qt/form.h"
#include "consoles/can/qt/can_register_panel.h"

namespace vq {

using namespace j1939_ids;
using P = CanRegisterPanel;

namespace {

// Laid out by MakeButtons at the end of BuildControls, in list order.
const std::vector<ConsoleButton> kButtons = {
    {kSetAndRun, "Set and Run", ButtonRole::kStart},
    {kStop, "Stop", ButtonRole::kStop},
    {kSend, "Send", ButtonRole::kRun},
    {kSendMulti, "Send Multi Frm", ButtonRole::kRun},
    {kDefaultSet, "Default Set", ButtonRole::kAction},
    {kExit, "Exit", ButtonRole::kExit},
};

// A value display of the frame's identifier, announced by its value; naming makes the caption
// before it its label.
QLabel* Field(int id, QWidget* parent) {
  auto* label = Numbered(new QLabel(parent), id);
  // The minimum width stops short values from shrinking their grid column. The PGN read-out is
  // widened further below.
  label->setMinimumWidth(36);
  return label;
}

}  // namespace

// The captions come from the J1939 entry of the console table.
CDialogJ1939::CDialogJ1939(ConsoleHost* host)
    : ConsoleDialog(host, ConsoleEntryFor(ConsoleId::kJ1939).captions),
      logic_(Adopt(std::make_unique<J1939Console>(Timers()))) {
  setWindowTitle(Utf8(j1939_texts::kCaption));
  BuildControls();
  // AttachLogic runs after BuildControls, so the controls exist when the logic is attached; the
  // cursor move comes after it.
  AttachLogic();
  // The message buffer opens at its first bytes, not scrolled to where the text was last set.
  if (auto* buffer = findChild<QPlainTextEdit*>(QString::number(j1939_ids::kMessageBuffer))) {
    buffer->moveCursor(QTextCursor::Start);
  }
}

void CDialogJ1939::BuildControls() {
  CanWindowColumns columns = LayOutCanWindow(this, J1939PanelConfig());

  // The single frame and its identifier fields.
  auto* single = new QGroupBox(QStringLiteral("J1939-Single Frame(CTXB0)"), this);
  auto* s = P::Tighten(new QGridLayout(single));
  // All single-frame fields take their label as name. Fixed DLC and Fill follow DLC in row 0, and
  // Data spans six columns below them.
  AddLabelled(s, 0, 0, "ID:", MakeHexEdit(kId, 8, single), FieldName::kAsLabel);
  AddLabelled(s, 0, 2, "DLC:", MakeReadOnlyEdit(kDlc, single, P::kValueWidth), FieldName::kAsLabel);
  s->addWidget(Numbered(new QCheckBox(QStringLiteral("Fixed DLC"), single), kFixedDlc), 0, 4);
  AddLabelled(s, 0, 5, "Fill:", MakeHexEdit(kFillByte, 2, single), FieldName::kAsLabel);
  AddLabelled(s, 1, 0, "Data:", MakeHexEdit(kData, 0, single), FieldName::kAsLabel, 6);
  s->addWidget(new QLabel(QStringLiteral("Frame Information(RES=0):"), single), 2, 0, 1, 4);
  // The eight read-outs sit in a nested grid without margins, spanning seven columns of row 3, so
  // their pairs line up on their own.
  auto* info = P::Tighten(new QGridLayout);
  info->setContentsMargins(0, 0, 0, 0);
  s->addLayout(info, 3, 0, 1, 7);
  const struct {
    int id;
    const char* name;
  } fields[] = {{kPduFormat, "PDU Fmt"}, {kPriority, "Priority"}, {kDp, "DP"}, {kPf, "PF"},
                {kGe, "GE"},             {kDa, "DA"},             {kSa, "SA"}, {kPgn, "PGN"}};
  // There are four pairs per row. Field i goes to row i / 4, with its caption in column (i % 4) *
  // 2 and its value one column to the right. For example, DA (i = 5) sits in row 1, columns 2 and
  // 3.
  for (int i = 0; i < 8; ++i) {
    const int row = i / 4;
    const int column = (i % 4) * 2;
    info->addWidget(new QLabel(Utf8(fields[i].name) + QStringLiteral(":"), single), row, column);
    QLabel* field = Field(fields[i].id, single);
    if (fields[i].id == kPgn) field->setMinimumWidth(150);  // "0x01FFFF ( 131071 )"
    info->addWidget(field, row, column + 1);
  }
  columns.right->addWidget(single);

  // The chip's transport registers.
  auto* regs = new QGroupBox(QStringLiteral("RTS/CTS (VQ2640 Register)"), this);
  auto* r = P::Tighten(new QGridLayout(regs));
  // Row 0 holds the three FLTN combos, BSM and BSIZE. Row 1 holds the four timers, with Ts
  // spanning two columns.
  AddLabelled(r, 0, 0, "R0FLTN:", MakeNumberCombo(kR0Fltn, 8, regs), FieldName::kAsLabel);
  AddLabelled(r, 0, 2, "R1FLTN:", MakeNumberCombo(kR1Fltn, 8, regs), FieldName::kAsLabel);
  AddLabelled(r, 0, 4, "TXFLTN:", MakeNumberCombo(kTxFltn, 8, regs), FieldName::kAsLabel);
  r->addWidget(Numbered(new QCheckBox(QStringLiteral("BSM=1"), regs), kBsm), 0, 6);
  AddLabelled(r, 0, 7, "BSIZE:", MakeDecimalEdit(kBsize, 3, regs, P::kNumberEditWidth), FieldName::kAsLabel);
  AddLabelled(r, 1, 0, "T2(x5ms):", MakeDecimalEdit(kT2, 3, regs, P::kNumberEditWidth), FieldName::kAsLabel);
  AddLabelled(r, 1, 2, "T3(x5ms):", MakeDecimalEdit(kT3, 3, regs, P::kNumberEditWidth), FieldName::kAsLabel);
  AddLabelled(r, 1, 4, "Tr(ms):", MakeDecimalEdit(kTr, 3, regs, P::kNumberEditWidth), FieldName::kAsLabel);
  auto* ts = Numbered(new QLineEdit(regs), kTs);  // the one timer edit without the digits-only style
  ts->setMaxLength(3);
  ts->setMaximumWidth(P::kNumberEditWidth);
  AddLabelled(r, 1, 6, "Ts(ms):", ts, FieldName::kAsLabel, 2);
  columns.right->addWidget(regs);

  // The CTS frames.
  auto* cts = new QGroupBox(QStringLiteral("TP_CM_CTS Setup( PGN=60416  PF=0xEC )"), this);
  auto* c = P::Tighten(new QGridLayout(cts));
  const char* const heads[] = {"ID", "DLC", "Priority", "DA", "SA"};
  for (int col = 0; col < 5; ++col) c->addWidget(new QLabel(Utf8(heads[col]), cts), 0, col + 1);
  const char* const names[] = {"CTS0 (CTXB6):", "CTS1 (CTXB7):"};
  // CTS n takes row n + 1, below the headers. Its ID and DLC are read-only; priority, DA and SA
  // are editable.
  for (int n = 0; n < 2; ++n) {
    c->addWidget(new QLabel(Utf8(names[n]), cts), n + 1, 0);
    QWidget* cells[] = {MakeReadOnlyEdit(kCtsId[n], cts, 80), MakeReadOnlyEdit(kCtsDlc[n], cts, 30),
                        MakeNumberCombo(kCtsPriority[n], 8, cts), MakeHexEdit(kCtsDa[n], 2, cts),
                        MakeHexEdit(kCtsSa[n], 2, cts)};
    for (int col = 0; col < 5; ++col) {
      c->addWidget(cells[col], n + 1, col + 1);
      // left(4) cuts the caption to "CTS0" or "CTS1", giving names such as "CTS1 DA".
      cells[col]->setAccessibleName(QString::fromUtf8(names[n]).left(4) + QStringLiteral(" ") + Utf8(heads[col]));
    }
  }
  columns.right->addWidget(cts);

  // The transfer: TP.CM, TP.DT and the message buffer. Named after TP.CM and TP.DT: the single
  // frame has an ID, a DLC and a priority too.
  auto* test = new QGroupBox(QStringLiteral("J1939 RTS_CTS/BAM  Test"), this);
  auto* t = P::Tighten(new QGridLayout(test));
  t->addWidget(new QLabel(QStringLiteral("TP_CM_RTS(CTXB4  PGN=60416)/BAM"), test), 0, 0, 1, 4);
  t->addWidget(Numbered(new QCheckBox(QStringLiteral("CJ1939CTRL.BAM=1"), test), kBam), 0, 4, 1, 4);
  // The TP.CM ID, DLC and priority carry explicit names for the reason given above. TX PGN,
  // length, packet count and addresses are named by their labels.
  AddLabelled(t, 1, 0, "ID:", Named(MakeReadOnlyEdit(kTpCmId, test, 80), "TP.CM ID:"));
  AddLabelled(t, 1, 2, "DLC:", Named(MakeReadOnlyEdit(kTpCmDlc, test, 30), "TP.CM DLC:"));
  AddLabelled(t, 1, 4, "Priority:", Named(MakeNumberCombo(kTpCmPriority, 8, test), "TP.CM Priority:"));
  AddLabelled(t, 1, 6, "TX PGN:", MakeHexEdit(kTxPgn, 6, test), FieldName::kAsLabel)->setMinimumWidth(70);
  auto* size = Numbered(new QLineEdit(test), kMessageSize);  // a plain edit: other text reads as 0
  size->setMaxLength(3);
  size->setMaximumWidth(P::kNumberEditWidth);
  AddLabelled(t, 2, 0, "Mess.Len:", size, FieldName::kAsLabel);
  // The packet count is read-only: it is shown, not typed.
  AddLabelled(t, 2, 2, "Frm N:", MakeReadOnlyEdit(kPacketCount, test, 30), FieldName::kAsLabel);
  AddLabelled(t, 2, 4, "Target(DA):", MakeHexEdit(kTpCmDa, 2, test), FieldName::kAsLabel);
  AddLabelled(t, 2, 6, "Source(SA):", MakeHexEdit(kTpCmSa, 2, test), FieldName::kAsLabel);
  // TP.CM's data bytes are read-only and span seven columns.
  AddLabelled(t, 3, 0, "DATA:", Named(MakeReadOnlyEdit(kTpCmData, test, 400), "TP.CM DATA:"), 7);
  t->addWidget(new QLabel(QStringLiteral("PF_DT (CTXB5 PGN=60160)"), test), 4, 0, 1, 4);
  // Every TP.DT field except the priority is read-only.
  AddLabelled(t, 5, 0, "ID:", Named(MakeReadOnlyEdit(kTpDtId, test, 80), "TP.DT ID:"));
  AddLabelled(t, 5, 2, "DA:", Named(MakeReadOnlyEdit(kTpDtDa, test, 30), "TP.DT DA:"));
  AddLabelled(t, 5, 4, "SA:", Named(MakeReadOnlyEdit(kTpDtSa, test, 30), "TP.DT SA:"));
  AddLabelled(t, 5, 6, "Priority:", Named(MakeNumberCombo(kTpDtPriority, 8, test), "TP.DT Priority:"));
  t->addWidget(new QLabel(QStringLiteral("Message Buffer MAX:252bytes valid"), test), 6, 0, 1, 4);
  // The buffer length is read-only and spans three columns beside the buffer's caption.
  AddLabelled(t, 6, 4, "Buffer Data Length: ", MakeReadOnlyEdit(kBufferLength, test, P::kValueWidth),
              FieldName::kAsLabel, 3);
  // The buffer spans all eight columns of row 7 at a fixed 64-pixel height.
  auto* buffer = Named(Numbered(new CEditHexMulti(test), kMessageBuffer), "Message Buffer");
  buffer->setFont(DialogFont());
  buffer->setFixedHeight(64);
  t->addWidget(buffer, 7, 0, 1, 8);
  t->addWidget(new QLabel(QStringLiteral("Note:   DP=0 / PF=0xEC / DA=xx / SA =Source ADD "), test), 8, 0, 1, 8);
  columns.right->addWidget(test);

  // Called last, so the buttons and the closing stretches follow every group.
  columns.Finish(MakeButtons(kButtons, 3));
}

}  // namespace vq
