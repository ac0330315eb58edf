/*
 * Builds the TP2.0 console window on the shared CAN window layout and gives it a Tp20Console to
 * drive it. The constructor creates the console with the dialog's timers, hands it to the base,
 * builds the controls and only then attaches the logic. Each control is created with a tp20_ids
 * number, and the console's text, focus, click and selection handlers switch on exactly those
 * numbers. The right column is filled top to bottom with the frame templates, the protocol setup,
 * the multi-frame test and the tester-present group, and the button block is added last.
 */
#include "consoles/can/qt/dialog_tp20.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/console_table.h"
#include "app/qt/control_ids.h"
#include "app/qt/dialog_font.h"
#include "app/qt/form.h"
#include "consoles/can/qt/can_register_panel.h"

namespace vq {

using namespace tp20_ids;
using P = CanRegisterPanel;

namespace {

// Set and Run takes the start role and Stop the stop role. Send, Setup CHN/CNN and Send Multi
// Frames share the run role. The two "Set ..." buttons only reload the console's defaults.
const std::vector<ConsoleButton> kButtons = {
    {kSetForDiagnostic, "Set for Diagnostic", ButtonRole::kAction},
    {kSetAsEcu, "Set as ECU(0x1F)", ButtonRole::kAction},
    {kSetAndRun, "Set and Run", ButtonRole::kStart},
    {kStop, "Stop", ButtonRole::kStop},
    {kSend, "Send", ButtonRole::kRun},
    {kSetupChannel, "Setup CHN/CNN", ButtonRole::kRun},
    {kSendMulti, "Send Multi Frames", ButtonRole::kRun},
    {kExit, "Exit", ButtonRole::kExit},
};

}  // namespace

CDialogTP20::CDialogTP20(ConsoleHost* host)
    : ConsoleDialog(host, ConsoleEntryFor(ConsoleId::kTp20).captions),
      logic_(Adopt(std::make_unique<Tp20Console>(Timers()))) {
  setWindowTitle(Utf8(tp20_texts::kCaption));
  BuildControls();
  // This runs after BuildControls, so every numbered control already exists when the logic is
  // attached.
  AttachLogic();
}

void CDialogTP20::BuildControls() {
  // The shared CAN panel is laid out from the same config the console uses, so the disabled 29-bit
  // filter and mask controls and the fixed PTYPE match on both sides.
  CanWindowColumns columns = LayOutCanWindow(this, Tp20PanelConfig());

  // The single frame and the templates, one row each.
  auto* frames = new QGroupBox(QStringLiteral("Channel Setup / Connection Setup / Ack Frame"), this);
  auto* f = P::Tighten(new QGridLayout(frames));
  const char* const heads[] = {"ID", "DLC", "Data0--Data7"};
  // Row 0 holds the column headers in columns 1 to 3; column 0 of each later row holds the frame's
  // name.
  for (int col = 0; col < 3; ++col) f->addWidget(new QLabel(Utf8(heads[col]), frames), 0, col + 1);
  // Each row names the three control numbers of one template. These are the same triples as
  // Tp20Console::kFrameControls, so the console's single loop both fills these cells and reads
  // their edits.
  const struct {
    const char* name;
    int id, dlc, data;
  } rows[] = {{"Single Frame (CTXB0)", kId, kDlc, kData},
              {"Channel Setup:TXB5", kChannelSetupId, kChannelSetupDlc, kChannelSetupData},
              {"Connection Setup:TXB6", kConnectionSetupId, kConnectionSetupDlc, kConnectionSetupData},
              {"ACK:TXB7", kAckId, kAckDlc, kAckData},
              {"First Frame (CTXB4)", kFirstFrameId, kFirstFrameDlc, kFirstFrameData}};
  int row = 1;
  for (const auto& r : rows) {
    f->addWidget(new QLabel(Utf8(r.name), frames), row, 0);
    // The DLC cell is read-only because the console derives it from the data entered.
    QWidget* cells[] = {MakeHexEdit(r.id, 3, frames, 50), MakeReadOnlyEdit(r.dlc, frames, 30),
                        MakeHexEdit(r.data, 0, frames)};
    for (int col = 0; col < 3; ++col) {
      f->addWidget(cells[col], row, col + 1);
      // The accessible name joins the row and column captions, for example "ACK:TXB7 DLC".
      cells[col]->setAccessibleName(Utf8(r.name) + QStringLiteral(" ") + Utf8(heads[col]));
    }
    ++row;
  }
  // UpdateControls selects these two combos from the single frame and then disables them, so they
  // only show its type and format.
  auto* typeRow = new QHBoxLayout;
  auto* type = Named(MakeCombo(kFrameType, tp20_texts::kTypeItems, frames), "Type:");
  auto* format = Named(MakeCombo(kFrameFormat, tp20_texts::kFormatItems, frames), "Format:");
  typeRow->addWidget(new QLabel(QStringLiteral("Type:"), frames));
  typeRow->addWidget(type);
  typeRow->addWidget(new QLabel(QStringLiteral("Format:"), frames));
  typeRow->addWidget(format);
  typeRow->addStretch(1);
  // After the five frame rows the counter is 6, so this row sits below them and spans all four
  // columns.
  f->addLayout(typeRow, row, 0, 1, 4);
  columns.right->addWidget(frames);

  // CTP20CTRL and the timers.
  auto* setup = new QGroupBox(QStringLiteral("TP2.0 Protocol Setup"), this);
  auto* s = P::Tighten(new QGridLayout(setup));
  s->addWidget(new QLabel(QStringLiteral("CTP20CTRL"), setup), 0, 0);
  // The four check boxes map to bits of the second CTP20CTRL byte in the console: IDM 0x20, BSM
  // 0x10, STM 0x40 and ACK 0x80.
  s->addWidget(Numbered(new QCheckBox(QStringLiteral("IDM=1"), setup), kIdm), 0, 1);
  s->addWidget(Numbered(new QCheckBox(QStringLiteral("BSM=1"), setup), kBsm), 0, 2);
  s->addWidget(Numbered(new QCheckBox(QStringLiteral("STM=1"), setup), kStm), 0, 3);
  s->addWidget(Numbered(new QCheckBox(QStringLiteral("ACK=1"), setup), kAck), 0, 4);
  // MNT and MNTC are plain labels with no control number, so nothing can change them.
  s->addWidget(new QLabel(QStringLiteral("MNT = 2"), setup), 0, 5);
  s->addWidget(new QLabel(QStringLiteral("MNTC = 10"), setup), 0, 6);
  // Each combo has eight entries. The console writes the chosen index into one nibble of the first
  // CTP20CTRL byte and shows any nibble above 7 as 7.
  AddLabelled(s, 1, 0, "CHSFLTN:", MakeNumberCombo(kChsFltn, 8, setup), FieldName::kAsLabel);
  AddLabelled(s, 1, 2, "CTSFLTN:", MakeNumberCombo(kCtsFltn, 8, setup), FieldName::kAsLabel);
  // BSIZ fills the low nibble of the second CTP20CTRL byte. The console refuses values above 15.
  AddLabelled(s, 1, 4, "BSIZ:", MakeDecimalEdit(kBsiz, 2, setup, P::kNumberEditWidth), FieldName::kAsLabel);
  AddLabelled(s, 2, 0, "Time_T1:", MakeDecimalEdit(kT1, 3, setup, P::kNumberEditWidth), FieldName::kAsLabel);
  s->addWidget(new QLabel(QStringLiteral("x5ms"), setup), 2, 2);
  AddLabelled(s, 2, 3, "Time_T3:", MakeDecimalEdit(kT3, 3, setup, P::kNumberEditWidth), FieldName::kAsLabel);
  s->addWidget(new QLabel(QStringLiteral("x100us"), setup), 2, 5);
  AddLabelled(s, 3, 0, "Timer_T_E:", MakeDecimalEdit(kTe, 3, setup, P::kNumberEditWidth), FieldName::kAsLabel);
  s->addWidget(new QLabel(QStringLiteral("x5ms"), setup), 3, 2);
  columns.right->addWidget(setup);

  // The long message.
  auto* multi = new QGroupBox(QStringLiteral("TP2.0 Multi Frames Test"), this);
  auto* m = P::Tighten(new QGridLayout(multi));
  m->addWidget(new QLabel(QStringLiteral("Message Buffer MAX:252bytes valid"), multi), 0, 0, 1, 2);
  AddLabelled(m, 0, 2, "Buffer Length: ", MakeReadOnlyEdit(kBufferLength, multi, P::kValueWidth), FieldName::kAsLabel);
  AddLabelled(m, 0, 4, "CCF_DL: ", MakeDecimalEdit(kCcfDl, 3, multi, P::kNumberEditWidth), FieldName::kAsLabel);
  // The console parses the hex typed here into its message buffer, and the read-only Buffer Length
  // field follows the parsed byte count.
  auto* buffer = Named(Numbered(new CEditHexMulti(multi), kMessageBuffer), "Message Buffer");
  buffer->setFont(DialogFont());
  buffer->setFixedHeight(64);
  m->addWidget(buffer, 1, 0, 1, 6);
  m->addWidget(new QLabel(QStringLiteral("Note: After Setup Finished, VQ2640 will set ID and Filter automatically"), multi),
               2, 0, 1, 6);
  columns.right->addWidget(multi);

  // Tester present: the channel test, periodically while running.
  auto* tester = new QGroupBox(QStringLiteral("Tester Present Message"), this);
  auto* t = P::Tighten(new QGridLayout(tester));
  t->addWidget(Numbered(new QCheckBox(QStringLiteral("Enable"), tester), kTesterEnable), 0, 0);
  // The console accepts 1 to 1000 here and otherwise resets the field to 800 with a message. Its
  // timer never runs faster than kMinTesterPresentPeriodMs.
  AddLabelled(t, 0, 1, "Timer:", MakeDecimalEdit(kTesterTimer, 4, tester, P::kNumberEditWidth), FieldName::kAsLabel);
  t->addWidget(new QLabel(QStringLiteral(" ms"), tester), 0, 3);
  t->addWidget(new QLabel(QStringLiteral("Data:  ID+0xA3  (DLC=1)"), tester), 0, 4);
  columns.right->addWidget(tester);

  // The button block completes the window's layout, which is why it comes after all four groups.
  columns.Finish(MakeButtons(kButtons, 4));
}

}  // namespace vq
