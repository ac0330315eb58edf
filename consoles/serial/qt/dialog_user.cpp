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

const std::vector<ConsoleButton> kButtons = SerialWindowButtons({{kSendWithInit, "Send with Init.", ButtonRole::kRun}});

}  // namespace

CDialogUser::CDialogUser(ConsoleHost* host)
    : ConsoleDialog(host, ConsoleEntryFor(ConsoleId::kUser).captions),
      logic_(Adopt(std::make_unique<UserModeConsole>(Timers()))) {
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
  panel->layout()->removeWidget(fastInit);
  panel->layout()->removeWidget(slowInit);

  // The engine's frame check, frame length and CONB fields.
  auto* middle = new QVBoxLayout;
  columns->addLayout(middle);
  auto* checkGroup = new QGroupBox(QStringLiteral("Frame Check and Length Config"), this);
  auto* check = new QGridLayout(checkGroup);
  int row = AddFrameCheckBoxes(
      check, {kRxByteCheck, kTxByteCheck, kReverseCheck, kLastByteCheck, kChksum, kFrameLength});
  // The fields beside the boxes, two columns of labelled combos and edits.
  AddLabelled(check, "OFFSET:", DigitCombo(kOffset, 7, checkGroup), 0, 2);
  AddLabelled(check, "LRR:", DigitCombo(kLrr, 7, checkGroup), 1, 2);
  AddLabelled(check, "CHKMOD:", DigitCombo(kChkmod, 1, checkGroup), 2, 2);
  AddLabelled(check, "LENP:", DigitCombo(kLenp, 7, checkGroup), 3, 2);
  AddLabelled(check, "UFLAND:", HexEdit(kUfland, 2, checkGroup), 4, 2);
  AddLabelled(check, "RLEN:", DigitCombo(kRlen, 7, checkGroup), row, 0);
  AddLabelled(check, "NKW2:", DigitCombo(kNkw2, 1, checkGroup), row, 2);
  AddLabelled(check, "ENKW2:", DigitCombo(kEnkw2, 1, checkGroup), row + 1, 0);
  AddLabelled(check, "USERKW:", HexEdit(kUserKw, 2, checkGroup), row + 1, 2);
  middle->addWidget(checkGroup);
  middle->addWidget(slowInit);
  middle->addStretch(1);

  auto* right = new QVBoxLayout;
  columns->addLayout(right);
  right->addWidget(fastInit);
  auto* frameGroup = new QGroupBox(QStringLiteral("USER Frame"), this);
  auto* frame = new QGridLayout(frameGroup);
  AddLabelled(frame, "Bus Initialization :", ItemsCombo(kInitType, user_mode_texts::kInitTypeItems, frameGroup),
              0, 0, 3);
  AddLabelled(frame, "Data :", Numbered(new CEditHexMulti(frameGroup), kData), 1, 0, 3);
  AddLabelled(frame, "DLC", ReadOnlyEdit(kDlc, frameGroup), 2, 0);
  AddLabelled(frame, "CS", ReadOnlyEdit(kChecksum, frameGroup), 2, 2);
  AddLoopRow(frame, 3, kLoop, kLoopPeriod);
  right->addWidget(frameGroup);

  auto* testerGroup = new QGroupBox(QStringLiteral("Tester Present Frame"), this);
  auto* tester = new QGridLayout(testerGroup);
  tester->addWidget(Numbered(new QCheckBox(QStringLiteral("Enable"), testerGroup), kTesterEnable), 0, 0);
  AddLabelled(tester, "Time:", KLineRegisterPanel::MakeDecimalEdit(kTesterPeriod, 4, testerGroup), 0, 1);
  tester->addWidget(new QLabel(QStringLiteral("ms"), testerGroup), 0, 3);
  AddLabelled(tester, "Header+Data:", BytesHexEdit(kTesterData, kUserMaxTesterBytes, testerGroup), 1, 0, 3);
  AddLabelled(tester, "CS", ReadOnlyEdit(kTesterChecksum, testerGroup), 2, 0);
  right->addWidget(testerGroup);

  right->addLayout(MakeButtons(kButtons, 2));
  right->addStretch(1);
}

void CDialogUser::OnBnClickedExit() {
  if (!g_ProtocolRunning.load()) StopConsoleTimers();
  ConsoleDialog::OnBnClickedExit();
}

void CDialogUser::closeEvent(QCloseEvent* event) {
  if (!g_ProtocolRunning.load()) StopConsoleTimers();
  ConsoleDialog::closeEvent(event);
}

}  // namespace vq
