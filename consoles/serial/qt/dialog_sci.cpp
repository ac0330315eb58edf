/*
 * Builds the SCI console window and hands its controls to SciConsole through the console base. The
 * constructor adopts a console on the base's timers, builds the controls and attaches the logic.
 * The register panel is adjusted after it is built: it gains two SCI frame-mode radio buttons and
 * has its data-parity texts replaced. The right column holds the frame-check settings, the
 * raw-bytes frame and the buttons.
 */
#include "consoles/serial/qt/dialog_sci.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "consoles/serial/qt/kline_register_panel.h"
#include "consoles/serial/qt/user_frame_widgets.h"
#include "consoles/serial/sci_profile.h"

namespace vq {

using namespace sci_ids;

namespace {

// Replacement texts for the first three items of the panel's data-parity combo.
const char* const kSciDataParityItems[3] = {"8 Bits ,NULL Parity", "8 Bits,EVEN", "8 Bits,ODD"};

// The standard serial buttons plus Default Set.
const std::vector<ConsoleButton> kButtons = SerialWindowButtons({{kDefaultSet, "Default Set", ButtonRole::kAction}});

}  // namespace

CDialogSCI::CDialogSCI(ConsoleHost* host)
    : ConsoleDialog(host, ConsoleEntryFor(ConsoleId::kSci).captions),
      logic_(Adopt(std::make_unique<SciConsole>(Timers()))) {
  // The title is a fixed literal rather than a text from the console's profile.
  setWindowTitle(QStringLiteral("SCI"));
  BuildControls();
  // Attached after every numbered control, including the two added radio buttons, exists.
  AttachLogic();
}

void CDialogSCI::BuildControls() {
  auto* columns = new QHBoxLayout(this);
  auto* panel = new KLineRegisterPanel(SciProfile().panel, this);
  columns->addWidget(panel);
  // The two SCI modes are this console's choice; the other frame modes are shown disabled.
  QGroupBox* fmod = panel->FmodGroup();
  // The radio buttons are appended to the panel's FMOD group layout, after the modes the panel
  // already shows.
  fmod->layout()->addWidget(Numbered(new QRadioButton(QStringLiteral("100--SCI Half-Duplex"), fmod), kFmodHalfDuplex));
  fmod->layout()->addWidget(Numbered(new QRadioButton(QStringLiteral("101--SCI Duplex"), fmod), kFmodDuplex));
  // The combo is found by its number as object name. If it is absent, the texts stay as the panel
  // set them.
  if (auto* dataParity = panel->findChild<QComboBox*>(QString::number(kline_ids::kDataParity))) {
    for (int i = 0; i < 3; ++i) dataParity->setItemText(i, Utf8(kSciDataParityItems[i]));
  }

  auto* right = new QVBoxLayout;
  columns->addLayout(right);
  auto* checkGroup = new QGroupBox(QStringLiteral("Frame Check and Length Config"), this);
  auto* check = new QGridLayout(checkGroup);
  // The helper returns the first free row after the check boxes, and each field below takes the
  // next row through row++.
  int row = AddFrameCheckBoxes(
      check, {kRxByteCheck, kTxByteCheck, kReverseCheck, kLastByteCheck, kChksum, kFrameLength});
  AddLabelled(check, row++, 0, "CHKMOD:", MakeNumberCombo(kChkmod, 2, checkGroup));
  AddLabelled(check, row++, 0, "OFFSET:", MakeNumberCombo(kOffset, 8, checkGroup));
  AddLabelled(check, row++, 0, "LRR:", MakeNumberCombo(kLrr, 8, checkGroup));
  AddLabelled(check, row++, 0, "LENP:", MakeNumberCombo(kLenp, 8, checkGroup));
  AddLabelled(check, row++, 0, "UFLAND:", MakeHexEdit(kUfland, 2, checkGroup));
  right->addWidget(checkGroup);

  auto* frameGroup = new QGroupBox(QStringLiteral("SCI Frame"), this);
  auto* frame = new QGridLayout(frameGroup);
  // Data spans three columns, with the read-only DLC under it.
  AddLabelled(frame, 0, 0, "Data:", Numbered(new CEditHexMulti(frameGroup), kData), 3);
  AddLabelled(frame, 1, 0, "DLC", MakeReadOnlyEdit(kDlc, frameGroup));
  right->addWidget(frameGroup);

  right->addLayout(MakeButtons(kButtons, 2));
  right->addStretch(1);
}

}  // namespace vq
