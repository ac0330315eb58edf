/*
 * Builds the SAE J1708 console window and hands its controls to J1708Console through the console
 * base. The constructor creates the console on the base's timers and adopts it. It then lays out
 * the controls and only afterwards attaches the logic. The K-Line register panel fills the left
 * column. The right column holds the frame-check group, the message group and the buttons. Each
 * control carries its number from j1708_ids, and the window looks controls up by that number.
 */
#include "consoles/serial/qt/dialog_j1708.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "consoles/serial/j1708_profile.h"
#include "consoles/serial/qt/kline_register_panel.h"
#include "consoles/serial/qt/user_frame_widgets.h"

namespace vq {

using namespace j1708_ids;

namespace {

// The standard serial-window buttons, with nothing added for this console.
const std::vector<ConsoleButton> kButtons = SerialWindowButtons();

}  // namespace

// The console is built on the base's timers, and logic_ keeps the pointer that Adopt returns.
CDialogJ1708::CDialogJ1708(ConsoleHost* host)
    : ConsoleDialog(host, ConsoleEntryFor(ConsoleId::kJ1708).captions),
      logic_(Adopt(std::make_unique<J1708Console>(Timers()))) {
  setWindowTitle(Utf8(j1708_texts::kCaption));
  BuildControls();
  // Attaching comes after BuildControls, so every numbered control already exists when the logic
  // is wired to it.
  AttachLogic();
}

void CDialogJ1708::BuildControls() {
  auto* columns = new QHBoxLayout(this);
  auto* panel = new KLineRegisterPanel(J1708Profile().panel, this);
  columns->addWidget(panel);
  // The message period and the timing notes join the frame-time group.
  QGridLayout* times = panel->FrameTimeGrid();
  QWidget* timesOwner = panel->FrameTimeGroup();
  // The new rows go below whatever the panel's frame-time grid already holds. If the grid has four
  // rows, the period lands on row 4 and the two notes on rows 5 and 6, each spanning three
  // columns.
  const int row = times->rowCount();
  AddLabelled(times, row, 0, "Message Period ( P ):",
              MakeCombo(kMessagePeriod, j1708_texts::kMessagePeriodItems, timesOwner));
  times->addWidget(new QLabel(QStringLiteral("Note: Run J1708 bit Timing on K Bus. when use K Line"), timesOwner),
                   row + 1, 0, 1, 3);
  times->addWidget(
      new QLabel(QStringLiteral("Note: URXP1MAX UTXP1T UFREET Must set to 0ms in Normal Timing"), timesOwner),
      row + 2, 0, 1, 3);

  auto* right = new QVBoxLayout;
  columns->addLayout(right);
  auto* checkGroup = new QGroupBox(QStringLiteral("Frame Check and Length Config"), this);
  auto* check = new QGridLayout(checkGroup);
  // The checksum box and the CSM combo share row 0; the register note below spans three columns.
  check->addWidget(Numbered(new QCheckBox(QStringLiteral("CHKSUM (ENCS)"), checkGroup), kEncs), 0, 0);
  AddLabelled(check, 0, 1, "CSM", MakeNumberCombo(kCsm, 2, checkGroup));
  check->addWidget(new QLabel(QStringLiteral("UFRMCOM=0x83  UFRMV=0x08(ENCS)  UFLENCON=0x08(CSM)"), checkGroup),
                   1, 0, 1, 3);
  right->addWidget(checkGroup);

  auto* frameGroup = new QGroupBox(QStringLiteral("SAE J1708 Frame"), this);
  auto* frame = new QGridLayout(frameGroup);
  // MID is a two-digit hex edit. DLC beside it and CS below are read-only, so the user types only
  // MID and data.
  AddLabelled(frame, 0, 0, "MID: 0x", MakeHexEdit(kMid, 2, frameGroup));
  AddLabelled(frame, 0, 2, "DLC", MakeReadOnlyEdit(kDlc, frameGroup));
  AddLabelled(frame, 1, 0, "Data:", Numbered(new CEditHexMulti(frameGroup), kData), 3);
  AddLabelled(frame, 2, 0, "CS", MakeReadOnlyEdit(kChecksum, frameGroup));
  right->addWidget(frameGroup);

  // Two buttons a row, then a stretch that keeps the groups packed at the top.
  right->addLayout(MakeButtons(kButtons, 2));
  right->addStretch(1);
}

}  // namespace vq
