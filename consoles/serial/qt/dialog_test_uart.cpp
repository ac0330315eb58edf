/*
 * Builds the UART test console window and hands its controls to UartTestConsole through the
 * console base. The constructor adopts a console on the base's timers, builds the controls and
 * attaches the logic. The register panel appears with its frame-time group hidden. The right
 * column shows notes, the raw data frame, the Sleep Test group and the buttons. In the Sleep Test
 * group the three buttons are disabled, and the voltage display and its label are hidden after
 * being built.
 */
#include "consoles/serial/qt/dialog_test_uart.h"

#include <QCheckBox>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "consoles/serial/qt/kline_register_panel.h"
#include "consoles/serial/qt/user_frame_widgets.h"
#include "consoles/serial/uart_test_profile.h"

namespace vq {

using namespace uart_test_ids;

namespace {

// The standard serial buttons, with nothing added.
const std::vector<ConsoleButton> kButtons = SerialWindowButtons();

// The sleep, wake and RD_INTF buttons exist but stay disabled: they talk to the board on the
// user-interface thread and belong to a stopped console.
const std::vector<ConsoleButton> kSleepButtons = {
    {kSleep, "休眠", ButtonRole::kAction},
    {kWakeUp, "唤醒", ButtonRole::kAction},
    {kRdIntf, "RD_INTF", ButtonRole::kAction},
};

}  // namespace

CDiaglogTestUart::CDiaglogTestUart(ConsoleHost* host)
    : ConsoleDialog(host, ConsoleEntryFor(ConsoleId::kTestUart).captions),
      logic_(Adopt(std::make_unique<UartTestConsole>(Timers()))) {
  setWindowTitle(Utf8(uart_test_texts::kCaption));
  BuildControls();
  // Attached after the sleep buttons have been disabled.
  AttachLogic();
}

void CDiaglogTestUart::BuildControls() {
  auto* columns = new QHBoxLayout(this);
  auto* panel = new KLineRegisterPanel(UartTestProfile().panel, this);
  panel->FrameTimeGroup()->hide();  // no frame times in this mode
  columns->addWidget(panel);

  auto* right = new QVBoxLayout;
  columns->addLayout(right);
  auto* note = new QLabel(Utf8(uart_test_texts::kNote), this);
  // Word wrap lets the long note break over lines, which keeps the right column from widening.
  note->setWordWrap(true);
  right->addWidget(note);
  right->addWidget(new QLabel(Utf8(uart_test_texts::kProcessWay), this));

  auto* frameGroup = new QGroupBox(QStringLiteral("UART Data"), this);
  auto* frame = new QGridLayout(frameGroup);
  AddLabelled(frame, 0, 0, "Data:", Numbered(new CEditHexMulti(frameGroup), kData), 3);
  // DLC is shown in a disabled edit.
  AddLabelled(frame, 1, 0, "DLC", MakeDisabledEdit(kDlc, frameGroup));
  right->addWidget(frameGroup);

  auto* sleepGroup = new QGroupBox(QStringLiteral("Sleep Test"), this);
  auto* sleep = new QGridLayout(sleepGroup);
  sleep->addWidget(Numbered(new QCheckBox(QStringLiteral("WCE=1"), sleepGroup), kWce), 0, 0);
  sleep->addWidget(Numbered(new QCheckBox(QStringLiteral("WUE=1"), sleepGroup), kWue), 0, 1);
  sleep->addWidget(Numbered(new QCheckBox(QStringLiteral("WJE=1"), sleepGroup), kWje), 0, 2);
  // Three buttons a row, so the three sleep buttons share one row.
  QGridLayout* sleepButtons = MakeButtons(kSleepButtons, 3);
  // Disabling works through their numbers, so it must come after MakeButtons has created them.
  for (const ConsoleButton& b : kSleepButtons) EnableControl(QString::number(b.id), false);
  sleep->addLayout(sleepButtons, 1, 0, 1, 3);
  sleep->addWidget(Named(MakeDisabledEdit(kIntfValue, sleepGroup), "RD_INTF"), 2, 0);
  auto* voltageLabel = new QLabel(QStringLiteral("Voltage:"), sleepGroup);
  // The display starts at "00.00" and is numbered, so it can be updated by its number.
  auto* voltage = Numbered(new QLabel(QStringLiteral("00.00"), sleepGroup), kValueDisplay);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(24);  // a height in pixels, not points
  font.setBold(true);
  font.setItalic(true);
  font.setStyleHint(QFont::SansSerif);
  voltage->setFont(font);
  voltage->setStyleSheet(QStringLiteral("color: blue; background: white;"));
  sleep->addWidget(voltageLabel, 2, 1);
  sleep->addWidget(voltage, 2, 2);
  // Both the voltage display and its label are hidden once placed in the grid.
  voltageLabel->hide();
  voltage->hide();
  right->addWidget(sleepGroup);

  right->addLayout(MakeButtons(kButtons, 2));
  right->addStretch(1);
}

}  // namespace vq
