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
#include "consoles/serial/qt/control_binder.h"
#include "consoles/serial/qt/kline_register_panel.h"
#include "consoles/serial/qt/qt_console_timers.h"
#include "device/exchange_loop.h"
#include "device/usb_link.h"

namespace vq {

using namespace iso14230_ids;

namespace {


QLineEdit* ReadOnlyEdit(int id, QWidget* parent) {
  auto* edit = Numbered(new QLineEdit(parent), id);
  edit->setReadOnly(true);
  return edit;
}

CEditHex* HexEdit(int id, int maxLength, QWidget* parent) {
  auto* edit = Numbered(new CEditHex(parent), id);
  if (maxLength > 0) edit->setMaxLength(maxLength);
  return edit;
}

}  // namespace

CDialog14230::CDialog14230(CDialogMainA* mainDialog)
    : ConsoleDialog(mainDialog, ConsoleEntryFor(ConsoleId::kIso14230).captions),
      timers_(new QtConsoleTimers(this)),
      logic_(*timers_) {
  setWindowTitle(Utf8(iso14230_texts::kCaption));
  BuildControls();
  binder_ = new ControlBinder(this, logic_);
  binder_->BindAll();
  timers_->SetTickHandler([this](int id) { OnTimer(id); });

  UpdateDeviceStatus();
  LoadDefaultSettings();
  UpdateControls();
}

CDialog14230::~CDialog14230() {
  // The controls are deleted after the logic; a focused edit's last focus-out must not reach it.
  delete binder_;
  binder_ = nullptr;
  timers_->SetTickHandler(nullptr);
}

void CDialog14230::BuildControls() {
  auto* columns = new QHBoxLayout(this);
  panel_ = new KLineRegisterPanel(Iso14230PanelConfig(), this);
  columns->addWidget(panel_);
  auto* right = new QVBoxLayout;
  columns->addLayout(right);

  // The request frame.
  auto* frameGroup = new QGroupBox(QStringLiteral("ISO14230 Standard Frame Setup"), this);
  auto* frame = new QGridLayout(frameGroup);
  frame->addWidget(new QLabel(QStringLiteral("Init. Type:"), frameGroup), 0, 0);
  auto* initType = Numbered(new QComboBox(frameGroup), kInitType);
  for (const char* item : iso14230_texts::kInitTypeItems) initType->addItem(Utf8(item));
  frame->addWidget(initType, 0, 1, 1, 3);
  frame->addWidget(new QLabel(QStringLiteral("Frame Type:"), frameGroup), 1, 0);
  auto* frameType = Numbered(new QComboBox(frameGroup), kFrameType);
  for (const char* item : iso14230_texts::kFrameTypeItems) frameType->addItem(Utf8(item));
  frame->addWidget(frameType, 1, 1, 1, 3);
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
  tester->addWidget(HexEdit(kTesterData, 0, testerGroup), 1, 1, 1, 3);
  tester->addWidget(new QLabel(QStringLiteral("CS"), testerGroup), 2, 0);
  tester->addWidget(ReadOnlyEdit(kTesterChecksum, testerGroup), 2, 1);
  right->addWidget(testerGroup);

  // Buttons. None is a default button: Return in an edit must not start or send anything.
  auto* buttons = new QGridLayout;
  const struct {
    int id;
    const char* text;
  } kButtons[] = {{kSetAndRun, "Set and Run"}, {kStop, "Stop"},        {kSend, "Send"},
                  {kSendWithInit, "Send with Initialization"},         {kDefaultSet, "Default Set"},
                  {kExit, "Exit"}};
  int index = 0;
  for (const auto& b : kButtons) {
    auto* button = Numbered(new QPushButton(Utf8(b.text), this), b.id);
    button->setAutoDefault(false);
    buttons->addWidget(button, index / 2, index % 2);
    ++index;
  }
  right->addLayout(buttons);
  right->addStretch(1);

  auto button = [this](int id) { return findChild<QPushButton*>(QString::number(id)); };
  connect(button(kSetAndRun), &QPushButton::clicked, this, &CDialog14230::OnBnClickedSetAndRun);
  connect(button(kStop), &QPushButton::clicked, this, &CDialog14230::OnBnClickedStop);
  connect(button(kSend), &QPushButton::clicked, this, &CDialog14230::OnBnClickedSend);
  connect(button(kSendWithInit), &QPushButton::clicked, this, &CDialog14230::OnBnClickedSendWithInit);
  connect(button(kDefaultSet), &QPushButton::clicked, this, &CDialog14230::OnBnClickedDefaultSet);
  connect(button(kExit), &QPushButton::clicked, this, &CDialog14230::OnBnClickedExit);
}

void CDialog14230::LoadDefaultSettings() { logic_.LoadDefaultSettings(); }

void CDialog14230::UpdateControls() { binder_->Apply(logic_.UpdateControls()); }

void CDialog14230::OnBnClickedSend() { binder_->Apply(logic_.OnBnClickedSend()); }

void CDialog14230::OnBnClickedSendWithInit() { binder_->Apply(logic_.OnBnClickedSendWithInit()); }

void CDialog14230::OnTimer(int id) { binder_->Apply(logic_.OnTimer(id)); }

bool CDialog14230::DownloadRegisters() { return logic_.WriteISO14230Registers() != 0; }

StartCommandBytes CDialog14230::StartCommand() const { return {logic_.StartMode(), kEngineUart, 0x00}; }

ThreadProc CDialog14230::WorkerProc() const { return &ISO14230ThreadProc; }

QString CDialog14230::ExitRefusalCaption() const { return Utf8(iso14230_texts::kExitRefusalCaption); }

QString CDialog14230::CloseRefusalCaption() const { return Utf8(iso14230_texts::kCloseRefusalCaption); }

QStringList CDialog14230::RunButtonNames() const {
  return {QString::number(kStop), QString::number(kSend), QString::number(kSendWithInit)};
}

void CDialog14230::StopConsoleTimers() { binder_->Apply(logic_.StopTimers()); }

}  // namespace vq
