#include "consoles/can/qt/dialog_j1939.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/console_captions.h"
#include "app/qt/control_ids.h"
#include "app/qt/dialog_font.h"
#include "app/qt/edit_hex.h"
#include "consoles/can/qt/can_register_panel.h"

namespace vq {

using namespace j1939_ids;
using P = CanRegisterPanel;

namespace {

const std::vector<ConsoleButton> kButtons = {
    {kSetAndRun, "Set and Run", ButtonRole::kStart},
    {kStop, "Stop", ButtonRole::kStop},
    {kSend, "Send", ButtonRole::kRun},
    {kSendMulti, "Send Multi Frm", ButtonRole::kRun},
    {kDefaultSet, "Default Set", ButtonRole::kAction},
    {kExit, "Exit", ButtonRole::kExit},
};

QComboBox* NumberCombo(int id, QWidget* parent) { return P::MakeCombo(id, j1939_texts::kNumberItems, 8, parent); }

// A value display of the frame's identifier, announced by its value; binding makes the caption
// before it its label.
QLabel* Field(int id, QWidget* parent) {
  auto* label = Numbered(new QLabel(parent), id);
  label->setMinimumWidth(36);
  return label;
}

}  // namespace

CDialogJ1939::CDialogJ1939(ConsoleHost* host)
    : ConsoleDialog(host, ConsoleEntryFor(ConsoleId::kJ1939).captions),
      logic_(Adopt(std::make_unique<J1939Console>(Timers()))) {
  setWindowTitle(Utf8(j1939_texts::kCaption));
  BuildControls();
  AttachLogic();
  // The message buffer opens at its first bytes, not scrolled to where the text was last set.
  if (auto* buffer = findChild<QPlainTextEdit*>(QString::number(j1939_ids::kMessageBuffer))) {
    buffer->moveCursor(QTextCursor::Start);
  }
}

void CDialogJ1939::BuildControls() {
  auto* columns = new QHBoxLayout(this);
  P::Tighten(columns);
  auto* left = new QVBoxLayout;
  P::Tighten(left);
  columns->addLayout(left);
  left->addWidget(new CanRegisterPanel(J1939PanelConfig(), this));
  auto* right = new QVBoxLayout;
  P::Tighten(right);
  columns->addLayout(right);

  // The single frame and its identifier fields.
  auto* single = new QGroupBox(QStringLiteral("J1939-Single Frame(CTXB0)"), this);
  auto* s = new QGridLayout(single);
  P::Tighten(s);
  P::AddLabelled(s, 0, 0, "ID:", P::MakeHexEdit(kId, 8, single));
  P::AddLabelled(s, 0, 2, "DLC:", P::MakeReadOnlyEdit(kDlc, single));
  s->addWidget(Numbered(new QCheckBox(QStringLiteral("Fixed DLC"), single), kFixedDlc), 0, 4);
  P::AddLabelled(s, 0, 5, "Fill:", P::MakeHexEdit(kFillByte, 2, single));
  P::AddLabelled(s, 1, 0, "Data:", P::MakeHexEdit(kData, 0, single), 6);
  s->addWidget(new QLabel(QStringLiteral("Frame Information(RES=0):"), single), 2, 0, 1, 4);
  auto* info = new QGridLayout;
  P::Tighten(info);
  info->setContentsMargins(0, 0, 0, 0);
  s->addLayout(info, 3, 0, 1, 7);
  const struct {
    int id;
    const char* name;
  } fields[] = {{kPduFormat, "PDU Fmt"}, {kPriority, "Priority"}, {kDp, "DP"}, {kPf, "PF"},
                {kGe, "GE"},             {kDa, "DA"},             {kSa, "SA"}, {kPgn, "PGN"}};
  for (int i = 0; i < 8; ++i) {
    const int row = i / 4;
    const int column = (i % 4) * 2;
    info->addWidget(new QLabel(Utf8(fields[i].name) + QStringLiteral(":"), single), row, column);
    QLabel* field = Field(fields[i].id, single);
    if (fields[i].id == kPgn) field->setMinimumWidth(150);  // "0x01FFFF ( 131071 )"
    info->addWidget(field, row, column + 1);
  }
  right->addWidget(single);

  // The chip's transport registers.
  auto* regs = new QGroupBox(QStringLiteral("RTS/CTS (VQ2640 Register)"), this);
  auto* r = new QGridLayout(regs);
  P::Tighten(r);
  P::AddLabelled(r, 0, 0, "R0FLTN:", NumberCombo(kR0Fltn, regs));
  P::AddLabelled(r, 0, 2, "R1FLTN:", NumberCombo(kR1Fltn, regs));
  P::AddLabelled(r, 0, 4, "TXFLTN:", NumberCombo(kTxFltn, regs));
  r->addWidget(Numbered(new QCheckBox(QStringLiteral("BSM=1"), regs), kBsm), 0, 6);
  P::AddLabelled(r, 0, 7, "BSIZE:", P::MakeDecimalEdit(kBsize, 3, regs));
  P::AddLabelled(r, 1, 0, "T2(x5ms):", P::MakeDecimalEdit(kT2, 3, regs));
  P::AddLabelled(r, 1, 2, "T3(x5ms):", P::MakeDecimalEdit(kT3, 3, regs));
  P::AddLabelled(r, 1, 4, "Tr(ms):", P::MakeDecimalEdit(kTr, 3, regs));
  auto* ts = Numbered(new QLineEdit(regs), kTs);  // the one timer edit without the digits-only style
  ts->setMaxLength(3);
  ts->setMaximumWidth(60);
  P::AddLabelled(r, 1, 6, "Ts(ms):", ts, 2);
  right->addWidget(regs);

  // The CTS frames.
  auto* cts = new QGroupBox(QStringLiteral("TP_CM_CTS Setup( PGN=60416  PF=0xEC )"), this);
  auto* c = new QGridLayout(cts);
  P::Tighten(c);
  const char* const heads[] = {"ID", "DLC", "Priority", "DA", "SA"};
  for (int col = 0; col < 5; ++col) c->addWidget(new QLabel(Utf8(heads[col]), cts), 0, col + 1);
  const char* const names[] = {"CTS0 (CTXB6):", "CTS1 (CTXB7):"};
  for (int n = 0; n < 2; ++n) {
    c->addWidget(new QLabel(Utf8(names[n]), cts), n + 1, 0);
    QWidget* cells[] = {P::MakeReadOnlyEdit(kCtsId[n], cts, 80), P::MakeReadOnlyEdit(kCtsDlc[n], cts, 30),
                        NumberCombo(kCtsPriority[n], cts), P::MakeHexEdit(kCtsDa[n], 2, cts),
                        P::MakeHexEdit(kCtsSa[n], 2, cts)};
    for (int col = 0; col < 5; ++col) {
      c->addWidget(cells[col], n + 1, col + 1);
      cells[col]->setAccessibleName(QString::fromUtf8(names[n]).left(4) + QStringLiteral(" ") + Utf8(heads[col]));
    }
  }
  right->addWidget(cts);

  // The transfer: TP.CM, TP.DT and the message buffer.
  auto* test = new QGroupBox(QStringLiteral("J1939 RTS_CTS/BAM  Test"), this);
  auto* t = new QGridLayout(test);
  P::Tighten(t);
  t->addWidget(new QLabel(QStringLiteral("TP_CM_RTS(CTXB4  PGN=60416)/BAM"), test), 0, 0, 1, 4);
  t->addWidget(Numbered(new QCheckBox(QStringLiteral("CJ1939CTRL.BAM=1"), test), kBam), 0, 4, 1, 4);
  // Named after TP.CM: the single frame and TP.DT have an ID, a DLC and a priority too.
  auto* cmId = P::MakeReadOnlyEdit(kTpCmId, test, 80);
  cmId->setAccessibleName(QStringLiteral("TP.CM ID:"));
  P::AddLabelled(t, 1, 0, "ID:", cmId);
  auto* cmDlc = P::MakeReadOnlyEdit(kTpCmDlc, test, 30);
  cmDlc->setAccessibleName(QStringLiteral("TP.CM DLC:"));
  P::AddLabelled(t, 1, 2, "DLC:", cmDlc);
  auto* cmPriority = NumberCombo(kTpCmPriority, test);
  cmPriority->setAccessibleName(QStringLiteral("TP.CM Priority:"));
  P::AddLabelled(t, 1, 4, "Priority:", cmPriority);
  QLineEdit* txPgn = P::MakeHexEdit(kTxPgn, 6, test);
  txPgn->setMinimumWidth(70);
  P::AddLabelled(t, 1, 6, "TX PGN:", txPgn);
  auto* size = Numbered(new QLineEdit(test), kMessageSize);  // a plain edit: other text reads as 0
  size->setMaxLength(3);
  size->setMaximumWidth(60);
  P::AddLabelled(t, 2, 0, "Mess.Len:", size);
  P::AddLabelled(t, 2, 2, "Frm N:", P::MakeReadOnlyEdit(kPacketCount, test, 30));
  P::AddLabelled(t, 2, 4, "Target(DA):", P::MakeHexEdit(kTpCmDa, 2, test));
  P::AddLabelled(t, 2, 6, "Source(SA):", P::MakeHexEdit(kTpCmSa, 2, test));
  auto* data = P::MakeReadOnlyEdit(kTpCmData, test, 400);
  data->setAccessibleName(QStringLiteral("TP.CM DATA:"));
  P::AddLabelled(t, 3, 0, "DATA:", data, 7);
  t->addWidget(new QLabel(QStringLiteral("PF_DT (CTXB5 PGN=60160)"), test), 4, 0, 1, 4);
  auto* dtId = P::MakeReadOnlyEdit(kTpDtId, test, 80);
  dtId->setAccessibleName(QStringLiteral("TP.DT ID:"));
  P::AddLabelled(t, 5, 0, "ID:", dtId);
  auto* dtDa = P::MakeReadOnlyEdit(kTpDtDa, test, 30);
  dtDa->setAccessibleName(QStringLiteral("TP.DT DA:"));
  P::AddLabelled(t, 5, 2, "DA:", dtDa);
  auto* dtSa = P::MakeReadOnlyEdit(kTpDtSa, test, 30);
  dtSa->setAccessibleName(QStringLiteral("TP.DT SA:"));
  P::AddLabelled(t, 5, 4, "SA:", dtSa);
  auto* dtPriority = NumberCombo(kTpDtPriority, test);
  dtPriority->setAccessibleName(QStringLiteral("TP.DT Priority:"));
  P::AddLabelled(t, 5, 6, "Priority:", dtPriority);
  t->addWidget(new QLabel(QStringLiteral("Message Buffer MAX:252bytes valid"), test), 6, 0, 1, 4);
  P::AddLabelled(t, 6, 4, "Buffer Data Length: ", P::MakeReadOnlyEdit(kBufferLength, test), 3);
  auto* buffer = Numbered(new CEditHexMulti(test), kMessageBuffer);
  buffer->setFont(DialogFont());
  buffer->setAccessibleName(QStringLiteral("Message Buffer"));
  buffer->setFixedHeight(64);
  t->addWidget(buffer, 7, 0, 1, 8);
  t->addWidget(new QLabel(QStringLiteral("Note:   DP=0 / PF=0xEC / DA=xx / SA =Source ADD "), test), 8, 0, 1, 8);
  right->addWidget(test);

  left->addLayout(MakeButtons(kButtons, 3));
  left->addStretch(1);
  right->addStretch(1);
}

}  // namespace vq
