/*
 * Builds the ISO 14230 console's window around an Iso14230Console, each control numbered with an
 * iso14230_ids value. The constructor creates the logic, lays out the controls, then attaches the
 * logic. The window has three columns: the profile's register panel, the panel's fast and slow
 * initialisation groups moved into a middle column, and the request frame, tester-present frame
 * and buttons on the right.
 */
#include "consoles/serial/qt/dialog_14230.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/console_table.h"
#include "app/qt/control_ids.h"
#include "app/qt/form.h"
#include "consoles/serial/qt/kline_register_panel.h"
#include "consoles/serial/qt/user_frame_widgets.h"

namespace vq {

using namespace iso14230_ids;

// The buttons, two a row.
const std::vector<ConsoleButton> kButtons = SerialWindowButtons({
    {kSendWithInit, "Send with Initialization", ButtonRole::kRun},
    {kDefaultSet, "Default Set", ButtonRole::kAction},
});

CDialog14230::CDialog14230(ConsoleHost* host)
    : ConsoleDialog(host, ConsoleEntryFor(ConsoleId::kIso14230).captions),
      logic_(Adopt(std::make_unique<Iso14230Console>(Timers()))) {
  setWindowTitle(Utf8(iso14230_texts::kCaption));
  BuildControls();
  // Comes after BuildControls, so every numbered control already exists when the logic is
  // attached.
  AttachLogic();
}

void CDialog14230::BuildControls() {
  auto* columns = new QHBoxLayout(this);
  panel_ = new KLineRegisterPanel(Iso14230Profile().panel, this);
  columns->addWidget(panel_, 0, Qt::AlignTop);
  // The initialisation groups make a column of their own, so the window keeps within a 768-pixel
  // screen (in the panel's one column it was 803 pixels tall).
  auto* middle = new QVBoxLayout;
  columns->addLayout(middle);
  for (QGroupBox* group : {panel_->FastInitGroup(), panel_->SlowInitGroup()}) {
    // removeWidget takes the group only out of the panel's layout; adding it to the middle layout,
    // which sits in the dialog's layout, reparents it to the dialog.
    panel_->layout()->removeWidget(group);
    middle->addWidget(group);
  }
  // The stretch holds both groups at the top of the middle column.
  middle->addStretch(1);
  auto* right = new QVBoxLayout;
  columns->addLayout(right);

  // The request frame.
  auto* frameGroup = new QGroupBox(QStringLiteral("ISO14230 Standard Frame Setup"), this);
  auto* frame = new QGridLayout(frameGroup);
  // Rows 0 and 1 pair a label with a combo; the check box below spans all four columns.
  AddLabelled(frame, 0, 0, "Init. Type:", MakeCombo(kInitType, iso14230_texts::kInitTypeItems, frameGroup), 3);
  AddLabelled(frame, 1, 0, "Frame Type:", MakeCombo(kFrameType, iso14230_texts::kFrameTypeItems, frameGroup), 3);
  frame->addWidget(Numbered(new QCheckBox(QStringLiteral("additional length byte"), frameGroup), kAdditionalLength),
                   2, 0, 1, 4);
  frame->addWidget(new QLabel(QStringLiteral("Fmt"), frameGroup), 3, 0);
  frame->addWidget(new QLabel(QStringLiteral("Target"), frameGroup), 3, 1);
  frame->addWidget(new QLabel(QStringLiteral("Source"), frameGroup), 3, 2);
  frame->addWidget(new QLabel(QStringLiteral("DLC"), frameGroup), 3, 3);
  // The three hex edits take two digits each, under the Fmt, Target and Source titles of row 3.
  frame->addWidget(MakeHexEdit(kFormat, 2, frameGroup), 4, 0);
  frame->addWidget(MakeHexEdit(kTarget, 2, frameGroup), 4, 1);
  frame->addWidget(MakeHexEdit(kSource, 2, frameGroup), 4, 2);
  // DLC and, further down, CS are read-only: they are shown, not typed.
  frame->addWidget(MakeReadOnlyEdit(kDlc, frameGroup), 4, 3);
  frame->addWidget(new QLabel(QStringLiteral("Data:"), frameGroup), 5, 0);
  // The data edit spans the four columns of row 6.
  frame->addWidget(Numbered(new CEditHexMulti(frameGroup), kData), 6, 0, 1, 4);
  AddLabelled(frame, 7, 0, "CS", MakeReadOnlyEdit(kChecksum, frameGroup));
  // Row 8 holds the loop check box and its period.
  AddLoopRow(frame, 8, kLoop, kLoopPeriod);
  right->addWidget(frameGroup);

  // The tester-present frame.
  right->addWidget(MakeTesterPresentGroup(this, "Tester Present Frame Set:", "Timer:",
                                          {kTesterEnable, kTesterPeriod, kTesterData, kTesterChecksum}, kTesterPresentMaxBytes));

  right->addLayout(MakeButtons(kButtons, 2));
  // The stretch keeps the right column's groups and buttons at its top.
  right->addStretch(1);
}

QString CDialog14230::ExitRefusalCaption() const { return Utf8(iso14230_texts::kExitRefusalCaption); }

QString CDialog14230::CloseRefusalCaption() const { return Utf8(iso14230_texts::kCloseRefusalCaption); }

}  // namespace vq
