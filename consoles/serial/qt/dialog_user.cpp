/*
 * Builds the ISO 9141 user-mode console window and hands its controls to UserModeConsole through
 * the console base. The constructor adopts a console on the base's timers, builds three columns
 * and attaches the logic. The panel's fast- and slow-initialisation groups are moved out of it.
 * Slow init goes under the frame-check group in the middle, and fast init goes above the frame in
 * the right column, followed by the tester-present group and the buttons. Exit and closing the
 * window both stop the console's timers whenever no protocol is running, before the base handles
 * them.
 */
#include "consoles/serial/qt/dialog_user.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QVBoxLayout>

#include "consoles/serial/qt/kline_register_panel.h"
#include "consoles/serial/qt/user_frame_widgets.h"
#include "consoles/serial/user_mode_profile.h"
#include "device/usb_link.h"

namespace vq {

using namespace user_mode_ids;

namespace {

// The standard serial buttons plus Send with Init., with the run role.
const std::vector<ConsoleButton> kButtons = SerialWindowButtons({{kSendWithInit, "Send with Init.", ButtonRole::kRun}});

}  // namespace

CDialogUser::CDialogUser(ConsoleHost* host)
    : ConsoleDialog(host, ConsoleEntryFor(ConsoleId::kUser).captions),
      logic_(Adopt(std::make_unique<UserModeConsole>(Timers()))) {
  // The title is the console's button text from its table entry.
  setWindowTitle(Utf8(ConsoleEntryFor(ConsoleId::kUser).buttonText));
  BuildControls();
  AttachLogic();
}

void CDialogUser::BuildControls() {
  auto* columns = new QHBoxLayout(this);
  auto* panel = new KLineRegisterPanel(UserModeProfile().panel, this);
  columns->addWidget(panel);
  // The initialisation groups join the other columns, so the window keeps within a 768-pixel
  // screen.
  QGroupBox* fastInit = panel->FastInitGroup();
  QGroupBox* slowInit = panel->SlowInitGroup();
  // Both groups leave the panel's layout but stay alive, and are placed again further down.
  panel->layout()->removeWidget(fastInit);
  panel->layout()->removeWidget(slowInit);

  // The engine's frame check, frame length and CONB fields.
  auto* middle = new QVBoxLayout;
  columns->addLayout(middle);
  auto* checkGroup = new QGroupBox(QStringLiteral("Frame Check and Length Config"), this);
  auto* check = new QGridLayout(checkGroup);
  // Returns the first row free after the six check boxes. RLEN, NKW2, ENKW2 and USERKW then take
  // that row and the next.
  int row = AddFrameCheckBoxes(
      check, {kRxByteCheck, kTxByteCheck, kReverseCheck, kLastByteCheck, kChksum, kFrameLength});
  // The fields beside the boxes, two columns of labelled combos and edits.
  AddLabelled(check, 0, 2, "OFFSET:", MakeNumberCombo(kOffset, 8, checkGroup));
  AddLabelled(check, 1, 2, "LRR:", MakeNumberCombo(kLrr, 8, checkGroup));
  AddLabelled(check, 2, 2, "CHKMOD:", MakeNumberCombo(kChkmod, 2, checkGroup));
  AddLabelled(check, 3, 2, "LENP:", MakeNumberCombo(kLenp, 8, checkGroup));
  AddLabelled(check, 4, 2, "UFLAND:", MakeHexEdit(kUfland, 2, checkGroup));
  AddLabelled(check, row, 0, "RLEN:", MakeNumberCombo(kRlen, 8, checkGroup));
  AddLabelled(check, row, 2, "NKW2:", MakeNumberCombo(kNkw2, 2, checkGroup));
  AddLabelled(check, row + 1, 0, "ENKW2:", MakeNumberCombo(kEnkw2, 2, checkGroup));
  AddLabelled(check, row + 1, 2, "USERKW:", MakeHexEdit(kUserKw, 2, checkGroup));
  middle->addWidget(checkGroup);
  middle->addWidget(slowInit);
  middle->addStretch(1);

  auto* right = new QVBoxLayout;
  columns->addLayout(right);
  right->addWidget(fastInit);
  auto* frameGroup = new QGroupBox(QStringLiteral("USER Frame"), this);
  auto* frame = new QGridLayout(frameGroup);
  AddLabelled(frame, 0, 0, "Bus Initialization :",
              MakeCombo(kInitType, user_mode_texts::kInitTypeItems, frameGroup), 3);
  AddLabelled(frame, 1, 0, "Data :", Numbered(new CEditHexMulti(frameGroup), kData), 3);
  // DLC and CS are read-only edits.
  AddLabelled(frame, 2, 0, "DLC", MakeReadOnlyEdit(kDlc, frameGroup));
  AddLabelled(frame, 2, 2, "CS", MakeReadOnlyEdit(kChecksum, frameGroup));
  // The loop row goes on row 3, under DLC and CS.
  AddLoopRow(frame, 3, kLoop, kLoopPeriod);
  right->addWidget(frameGroup);

  // The tester-present group is made by a shared helper from its four control numbers and a limit
  // of kUserMaxTesterBytes.
  right->addWidget(MakeTesterPresentGroup(this, "Tester Present Frame", "Time:",
                                          {kTesterEnable, kTesterPeriod, kTesterData, kTesterChecksum}, kUserMaxTesterBytes));

  right->addLayout(MakeButtons(kButtons, 2));
  right->addStretch(1);
}

void CDialogUser::OnBnClickedExit() {
  // Timers stop only while no protocol is running; during a run they are left alone and the call
  // goes on to the base.
  if (!g_ProtocolRunning.load()) StopConsoleTimers();
  ConsoleDialog::OnBnClickedExit();
}

void CDialogUser::closeEvent(QCloseEvent* event) {
  // Closing by the window's own close button follows the same rule as Exit.
  if (!g_ProtocolRunning.load()) StopConsoleTimers();
  ConsoleDialog::closeEvent(event);
}

}  // namespace vq
