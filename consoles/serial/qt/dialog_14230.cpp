#include "consoles/serial/qt/dialog_14230.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/console_captions.h"
#include "app/qt/control_ids.h"
#include "app/qt/edit_hex.h"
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
    panel_->layout()->removeWidget(group);
    middle->addWidget(group);
  }
  middle->addStretch(1);
  auto* right = new QVBoxLayout;
  columns->addLayout(right);

  // The request frame.
  auto* frameGroup = new QGroupBox(QStringLiteral("ISO14230 Standard Frame Setup"), this);
  auto* frame = new QGridLayout(frameGroup);
  frame->addWidget(new QLabel(QStringLiteral("Init. Type:"), frameGroup), 0, 0);
  frame->addWidget(ItemsCombo(kInitType, iso14230_texts::kInitTypeItems, frameGroup), 0, 1, 1, 3);
  frame->addWidget(new QLabel(QStringLiteral("Frame Type:"), frameGroup), 1, 0);
  frame->addWidget(ItemsCombo(kFrameType, iso14230_texts::kFrameTypeItems, frameGroup), 1, 1, 1, 3);
  frame->addWidget(Numbered(new QCheckBox(QStringLiteral("additional length byte"), frameGroup), kAdditionalLength),
                   2, 0, 1, 4);
  frame->addWidget(new QLabel(QStringLiteral("Fmt"), frameGroup), 3, 0);
  frame->addWidget(new QLabel(QStringLiteral("Target"), frameGroup), 3, 1);
  frame->addWidget(new QLabel(QStringLiteral("Source"), frameGroup), 3, 2);
  frame->addWidget(new QLabel(QStringLiteral("DLC"), frameGroup), 3, 3);
  frame->addWidget(HexEdit(kFormat, 2, frameGroup), 4, 0);
  frame->addWidget(HexEdit(kTarget, 2, frameGroup), 4, 1);
  frame->addWidget(HexEdit(kSource, 2, frameGroup), 4, 2);
  frame->addWidget(ReadOnlyEdit(kDlc, frameGroup), 4, 3);
  frame->addWidget(new QLabel(QStringLiteral("Data:"), frameGroup), 5, 0);
  frame->addWidget(Numbered(new CEditHexMulti(frameGroup), kData), 6, 0, 1, 4);
  frame->addWidget(new QLabel(QStringLiteral("CS"), frameGroup), 7, 0);
  frame->addWidget(ReadOnlyEdit(kChecksum, frameGroup), 7, 1);
  frame->addWidget(Numbered(new QCheckBox(QStringLiteral("Loop"), frameGroup), kLoop), 8, 0);
  frame->addWidget(KLineRegisterPanel::MakeDecimalEdit(kLoopPeriod, 4, frameGroup), 8, 1);
  frame->addWidget(new QLabel(QStringLiteral("ms"), frameGroup), 8, 2);
  right->addWidget(frameGroup);

  // The tester-present frame.
  auto* testerGroup = new QGroupBox(QStringLiteral("Tester Present Frame Set:"), this);
  auto* tester = new QGridLayout(testerGroup);
  tester->addWidget(Numbered(new QCheckBox(QStringLiteral("Enable"), testerGroup), kTesterEnable), 0, 0);
  tester->addWidget(new QLabel(QStringLiteral("Timer:"), testerGroup), 0, 1);
  tester->addWidget(KLineRegisterPanel::MakeDecimalEdit(kTesterPeriod, 4, testerGroup), 0, 2);
  tester->addWidget(new QLabel(QStringLiteral("ms"), testerGroup), 0, 3);
  tester->addWidget(new QLabel(QStringLiteral("Header+Data:"), testerGroup), 1, 0);
  tester->addWidget(BytesHexEdit(kTesterData, kTesterPresentMaxBytes, testerGroup), 1, 1, 1, 3);
  tester->addWidget(new QLabel(QStringLiteral("CS"), testerGroup), 2, 0);
  tester->addWidget(ReadOnlyEdit(kTesterChecksum, testerGroup), 2, 1);
  right->addWidget(testerGroup);

  right->addLayout(MakeButtons(kButtons, 2));
  right->addStretch(1);
}

QString CDialog14230::ExitRefusalCaption() const { return Utf8(iso14230_texts::kExitRefusalCaption); }

QString CDialog14230::CloseRefusalCaption() const { return Utf8(iso14230_texts::kCloseRefusalCaption); }

}  // namespace vq
