/*
 * Builds the main window around the main dialog: Operate, View and Help menus, a toolbar and a
 * status bar. Each menu command gets an object name, and Command finds actions by that name.
 * UpdateCommandStates uses it to enable Connect only with no device, DisConnenct only with one,
 * and the three record commands only while no protocol runs. It runs once at construction, each
 * time the Operate menu opens and on every run-state change of the main dialog. Connect,
 * DisConnenct and closing work on the shared device and worker flags, and the record commands hand
 * the trace ring to the record-file functions and then redraw the dialog.
 */
#include "app/qt/main_frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstdio>

#include "app/console_table.h"
#include "app/qt/file_chooser.h"
#include "app/qt/main_dialog.h"
#include "app/qt/select_device.h"
#include "app/record_file.h"
#include "device/board_ops.h"
#include "device/trace_ring.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/message_box.h"

namespace vq {

// Used at startup failure of Connect, when no board is counted, and after every disconnect.
const char* const kNoDeviceTitle = "RU2640Zede - None Device";
// Filled by OnConnect with g_DeviceNumber and reply bytes 4 and 5 as two hex digits each: device 0
// with bytes 0x26 and 0x01 gives "... Device(0) Connected. VQ2640 ID: 0x26 VER: 0x01".
const char* const kConnectedTitleFormat =
    "RU2640Zede -- Device(%d) Connected. VQ2640 ID: 0x%.2X VER: 0x%.2X";

namespace {

class CAboutDlg : public QDialog {
 public:
  explicit CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("100"));
    setWindowTitle(QStringLiteral("About RU2640Zede"));
    auto* layout = new QVBoxLayout(this);
    auto* icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    layout->addWidget(icon);
    layout->addWidget(new QLabel(QStringLiteral(
        "VQ2640 Developer Kits V1.00\n\n"
        "Sets the VQ2640 transceiver up for one vehicle bus at a time,\n"
        "sends frames and shows every frame sent and received.")));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
  }
};

// The desktop theme's icon when it has one by that name, otherwise the style's standard pixmap, so
// each tool button shows some icon.
QIcon ToolIcon(const char* themeName, QStyle::StandardPixmap fallback, const QStyle* style) {
  QIcon icon = QIcon::fromTheme(QString::fromLatin1(themeName));
  return icon.isNull() ? style->standardIcon(fallback) : icon;
}

}  // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("128"));
  setWindowTitle(QString::fromUtf8(kApplicationName));
  resize(1300, 760);

  // ---- Menus ----
  operateMenu_ = menuBar()->addMenu(QStringLiteral("Operate"));
  connect(AddCommand(operateMenu_, QStringLiteral("Connect[&C]"), QStringLiteral("32771")),
          &QAction::triggered, this, &CMainFrame::OnConnect);
  connect(AddCommand(operateMenu_, QStringLiteral("DisConnenct[Q]"), QStringLiteral("32772")),
          &QAction::triggered, this, &CMainFrame::OnDisconnect);
  operateMenu_->addSeparator();
  connect(AddCommand(operateMenu_, QStringLiteral("Save to File"), QStringLiteral("3")),
          &QAction::triggered, this, &CMainFrame::OnSaveRecords);
  QAction* open = AddCommand(operateMenu_, QStringLiteral("Open File"), QStringLiteral("32774"));
  open->setStatusTip(QStringLiteral("Open a Item file"));
  connect(open, &QAction::triggered, this, &CMainFrame::OnOpenRecords);
  operateMenu_->addSeparator();
  connect(AddCommand(operateMenu_, QStringLiteral("Empty Item"), QStringLiteral("4")),
          &QAction::triggered, this, &CMainFrame::OnEmptyRecords);
  connect(AddCommand(operateMenu_, QStringLiteral("Exit(&X)"), QStringLiteral("appExit")),
          &QAction::triggered, this, &QWidget::close);
  // Refreshing on each opening keeps the enabled states in step with the atomic flags even when
  // they changed without a signal.
  connect(operateMenu_, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);

  // ---- Toolbar: the editing and print buttons have no handler here, so they stay disabled ----
  QToolBar* toolBar = addToolBar(QStringLiteral("ToolBar"));
  toolBar->setObjectName(QStringLiteral("toolBar"));
  toolBar->setIconSize(QSize(16, 15));  // docked at the top; it can be moved and docked elsewhere
  const QStyle* st = style();
  const struct {
    const char* text;
    const char* theme;
    QStyle::StandardPixmap fallback;
  } tools[] = {
      {"Cut", "edit-cut", QStyle::SP_DialogDiscardButton},
      {"Copy", "edit-copy", QStyle::SP_FileDialogDetailedView},
      {"Paste", "edit-paste", QStyle::SP_DialogSaveButton},
  };
  for (const auto& tool : tools) {
    QAction* action = toolBar->addAction(ToolIcon(tool.theme, tool.fallback, st),
                                         QString::fromLatin1(tool.text));
    // No handler is connected to these actions, and nothing here enables them.
    action->setEnabled(false);
  }
  toolBar->addSeparator();
  toolBar->addAction(ToolIcon("document-print", QStyle::SP_FileIcon, st), QStringLiteral("Print"))
      ->setEnabled(false);

  QMenu* view = menuBar()->addMenu(QStringLiteral("View(&V)"));
  // The toolbar's own toggle action stays checked in step with its visibility, also when the user
  // hides it another way.
  QAction* toolBarToggle = toolBar->toggleViewAction();
  toolBarToggle->setText(QStringLiteral("ToolBar(&T)"));
  toolBarToggle->setObjectName(QStringLiteral("viewToolBar"));
  view->addAction(toolBarToggle);
  QAction* statusToggle = view->addAction(QStringLiteral("Status(&S)"));
  statusToggle->setObjectName(QStringLiteral("viewStatusBar"));
  statusToggle->setCheckable(true);
  // Starts checked because the status bar is shown from the start.
  statusToggle->setChecked(true);
  connect(statusToggle, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });

  QMenu* help = menuBar()->addMenu(QStringLiteral("Help(&H)"));
  connect(AddCommand(help, QStringLiteral("About RU2640Zede(&A)..."), QStringLiteral("appAbout")),
          &QAction::triggered, this, &CMainFrame::OnAbout);

  // ---- Status bar: message, caps lock, num lock, scroll lock ----
  // The message pane shows a command's prompt while the pointer is on it, and "Ready" otherwise.
  connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& message) {
    // Only an empty message is replaced, so putting "Ready" back does not call this handler into a
    // loop.
    if (message.isEmpty()) statusBar()->showMessage(QStringLiteral("Ready"));
  });
  statusBar()->showMessage(QStringLiteral("Ready"));
  for (const char* pane : {" CAP ", " NUM ", " SCRL "}) {
    auto* label = new QLabel(QString::fromLatin1(pane));
    // Never enabled here, so the three panes always show greyed out.
    label->setEnabled(false);
    statusBar()->addPermanentWidget(label);
  }

  // ---- Client area ----
  mainDialog_ = new CDialogMainA(this);
  setCentralWidget(mainDialog_);
  connect(mainDialog_, &CDialogMainA::RunStateChanged, this, &CMainFrame::UpdateCommandStates);

  // UpdateCommandStates uses each looked-up action without a null check, so it must first run only
  // after every named command above has been added.
  UpdateCommandStates();
}

CMainFrame::~CMainFrame() {
  // The consoles and their worker go with the main dialog first; then the pipes are closed.
  delete mainDialog_;
  // Nulled so that nothing later in destruction reaches the deleted dialog.
  mainDialog_ = nullptr;
  CloseUsbDevice();
  g_DeviceConnected.store(0);
}

QAction* CMainFrame::AddCommand(QMenu* menu, const QString& text, const QString& id) {
  QAction* action = menu->addAction(text);
  action->setObjectName(id);
  return action;
}

QAction* CMainFrame::Command(const QString& objectName) const {
  // Searches all children recursively; null when no action has that name, and some matching action
  // when several share it.
  return findChild<QAction*>(objectName);
}

// Example: with a device connected and a protocol running, Connect is disabled, DisConnenct is
// enabled and Save, Open and Empty are all disabled.
void CMainFrame::UpdateCommandStates() {
  const bool connected = g_DeviceConnected.load() != 0;
  const bool running = g_ProtocolRunning.load() != 0;
  Command(QStringLiteral("32771"))->setEnabled(!connected);
  Command(QStringLiteral("32772"))->setEnabled(connected);
  for (const char* id : {"3", "32774", "4"}) Command(QString::fromLatin1(id))->setEnabled(!running);
}

// ---- Connect and disconnect ----------------------------------------------------------------------

void CMainFrame::OnConnect() {
  // A second Connect while connected does nothing, even when called directly rather than from the
  // disabled menu entry.
  if (g_DeviceConnected.load()) return;
  if (UsbGetDeviceCount() == 0) {
    ShowMessageBox("Can not Find MCP USB device!");
    setWindowTitle(QString::fromUtf8(kNoDeviceTitle));
    return;
  }
  {
    // The dialog writes the chosen index into g_DeviceNumber while it is open; Cancel or closing
    // it leaves everything unconnected.
    CSelectDeive choice(this);
    if (choice.exec() != QDialog::Accepted) return;
  }
  if (!OpenUsbDevice()) return;
  // Set before the identity request, so a failed ID read still leaves the device connected.
  g_DeviceConnected.store(1);

  g_CmdPacket[0] = CMD_GET_ID;
  board::WritePacket(1, g_CmdPacket);
  // The result is the number of reply bytes read, compared below with the six the title needs.
  const int read = ReadPacket(kIdentityTimeoutMs, kShortReplySize, g_ReplyPacket);
  // The ID and version are bytes 4 and 5: a shorter reply does not carry them.
  if (read < 6) {
    ShowMessageBox("fail to Read Device ID.");
  } else {
    char title[128];
    std::snprintf(title, sizeof title, kConnectedTitleFormat, g_DeviceNumber.load(),
                  g_ReplyPacket[4], g_ReplyPacket[5]);
    setWindowTitle(QString::fromUtf8(title));
  }
  // The connection stands either way: every open console learns it.
  mainDialog_->UpdateConsolesDeviceStatus();
  UpdateCommandStates();
}

void CMainFrame::OnDisconnect() {
  // Disconnecting under a running protocol is refused with a warning, and nothing changes.
  if (g_ProtocolRunning.load()) {
    ShowMessageBox(kStopDeviceFirstText, "Please Stop", kMbOk | kMbIconExclamation);
    return;
  }
  // The pump keeps non-input events flowing while waiting, so a worker's message box can still be
  // shown and answered.
  WaitForEndingWorker(UiEventPump());
  // The pipes are closed only when the write handle is valid.
  if (g_UsbWritePipe != MPUSB_INVALID_HANDLE) CloseUsbDevice();
  g_DeviceConnected.store(0);
  setWindowTitle(QString::fromUtf8(kNoDeviceTitle));
  mainDialog_->UpdateConsolesDeviceStatus();
  UpdateCommandStates();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  if (g_ProtocolRunning.load()) {
    ShowMessageBox(kStopDeviceFirstText, "Please Stop the Device", kMbOk | kMbIconExclamation);
    // Ignoring the event keeps the window open.
    event->ignore();
    return;
  }
  WaitForEndingWorker(UiEventPump());
  event->accept();
}

void CMainFrame::OnAbout() {
  CAboutDlg about(this);
  about.exec();
}

// ---- Record files ----------------------------------------------------------------------------------

void CMainFrame::OnSaveRecords() {
  if (g_ProtocolRunning.load()) return;  // the command is disabled while a worker appends
  // With an empty ring no file chooser is shown.
  if (g_TraceCount.load() == 0) {
    ShowMessageBox("None of items !");
    return;
  }
  SaveChoice choice;
  if (!GetFileChooser().ChooseSaveFile(choice)) return;
  const bool text = choice.type == RecordFileType::kText;
  // The extension is added unless already present anywhere in the path: "log" becomes "log.rec" or
  // "log.txt".
  const std::string path = RecordFilePath(choice.path, text);
  if (text) {
    if (SaveTextListing(path) != RecordFileResult::kOk) ShowMessageBox("Save Txt  file error!");
  } else {
    if (SaveRecordFile(path) != RecordFileResult::kOk) ShowMessageBox("Save data record file error!");
  }
}

void CMainFrame::OnOpenRecords() {
  if (g_ProtocolRunning.load()) return;
  std::string path;
  if (!GetFileChooser().ChooseOpenFile(path)) return;
  switch (LoadRecordFile(path)) {
    case RecordFileResult::kOk:
      break;
    case RecordFileResult::kOpenFailed:
      ShowMessageBox("Fail to open the File.");
      return;
    // kFormatError and any other failure both report a format error.
    default:
      ShowMessageBox("File Format is error");
      return;
  }
  // Shown from the first row, in step with the top row the loader stores.
  g_TraceTopRow.store(0);
  mainDialog_->RefreshTrace();
}

void CMainFrame::OnEmptyRecords() {
  if (g_ProtocolRunning.load()) return;
  ResetTrace();
  mainDialog_->RefreshTrace();
}

}  // namespace vq
