#include "app/qt/console_dialog.h"

#include <QCloseEvent>
#include <QWidget>

#include "app/qt/main_dialog.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/message_box.h"

namespace vq {

ConsoleDialog::ConsoleDialog(CDialogMainA* mainDialog, ConsoleCaptions captions)
    : QDialog(mainDialog), m_pMainDialog(mainDialog), captions_(captions) {
  // A top-level window of its own, not modal: the main window stays usable beside it.
  setModal(false);
}

ConsoleDialog::~ConsoleDialog() = default;

QString ConsoleDialog::StatusCaption() const {
  if (g_DeviceConnected.load()) {
    return QString::fromStdString(FormatConnectedCaption(captions_.connected, g_DeviceNumber.load()));
  }
  return QString::fromUtf8(captions_.noDevice);
}

void ConsoleDialog::UpdateDeviceStatus() {
  setWindowTitle(StatusCaption());
  const bool connected = g_DeviceConnected.load() != 0;
  const bool running = g_ProtocolRunning.load() != 0;
  for (const QString& name : StartButtonNames()) EnableControl(name, connected && !running);
  for (const QString& name : RunButtonNames()) EnableControl(name, connected && running);
}

void ConsoleDialog::OnWorkerEnded() {
  StopConsoleTimers();
  UpdateDeviceStatus();
}

void ConsoleDialog::EnableControl(const QString& name, bool enable) {
  if (QWidget* control = findChild<QWidget*>(name)) control->setEnabled(enable);
}

void ConsoleDialog::ShowDownloadError() {
  ShowMessageBox("Device Error !", "Error", kMbOk | kMbIconExclamation);
}

void ConsoleDialog::OnBnClickedSetAndRun() {
  if (g_ProtocolRunning.load()) return;
  if (!g_DeviceConnected.load()) {
    ShowMessageBox(kPlugInDeviceText, NotConnectedCaption().toStdString(),
                   kMbOk | kMbIconExclamation);
    return;
  }
  WaitForEndingWorker(UiEventPump());
  const EngineReset reset = ResetKind();
  if (reset == EngineReset::kProtocolEngine) ResetProtocolEngine();
  if (!DownloadRegisters()) {
    ShowDownloadError();
    return;
  }
  if (reset == EngineReset::kJ1850Engine) ResetJ1850Engine();

  const StartCommandBytes start = StartCommand();
  SendStartCommand(start.mode, start.family, start.extra);
  OnRunStarting();
  if (!StartWorker(WorkerProc(), m_pMainDialog, WorkerHighestPriority())) {
    // No worker to send the stop packet: send it here so the engine does not keep running.
    SendStopCommand();
    UpdateDeviceStatus();
    return;
  }
  if (m_pMainDialog) m_pMainDialog->SetTraceTimer();
  UpdateDeviceStatus();
}

void ConsoleDialog::OnBnClickedStop() {
  if (!g_ProtocolRunning.load()) return;
  StopWorker(UiEventPump());
  StopConsoleTimers();
  UpdateDeviceStatus();
}

bool ConsoleDialog::RefuseWhileRunning(const QString& caption) {
  if (!g_ProtocolRunning.load()) return false;
  ShowMessageBox(kStopDeviceFirstText, caption.toStdString(), kMbOk | kMbIconExclamation);
  return true;
}

void ConsoleDialog::CloseConsole() {
  if (m_pMainDialog) m_pMainDialog->EnableConsoleButtons();
  QDialog::reject();  // hides; the console keeps its settings
}

void ConsoleDialog::OnBnClickedExit() {
  if (RefuseWhileRunning(ExitRefusalCaption())) return;
  CloseConsole();
}

void ConsoleDialog::reject() { OnBnClickedExit(); }

void ConsoleDialog::closeEvent(QCloseEvent* event) {
  if (RefuseWhileRunning(CloseRefusalCaption())) {
    event->ignore();
    return;
  }
  if (m_pMainDialog) m_pMainDialog->EnableConsoleButtons();
  event->accept();
}

}  // namespace vq
