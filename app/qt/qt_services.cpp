/*
 * Supplies the Qt versions of the message box service and the event pump. ShowNow translates the
 * flag bits into an icon and buttons, runs a modal QMessageBox and maps the pressed button back to
 * a result code. Show runs it directly on the service's thread and otherwise hands it to that
 * thread and blocks until it is answered. InstallQtPlatformServices creates both objects once and
 * registers them for the whole program.
 */
#include "app/qt/qt_services.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <chrono>
#include <thread>

namespace vq {

QtMessageBoxService::QtMessageBoxService() = default;

int QtMessageBoxService::ShowNow(const MessageBoxCall& call) {
  QMessageBox box;
  box.setWindowTitle(QString::fromStdString(call.caption));
  box.setText(QString::fromStdString(call.text));
  // Unknown icon bits give a box without an icon.
  switch (call.flags & kMbIconMask) {
    case kMbIconError: box.setIcon(QMessageBox::Critical); break;
    case kMbIconQuestion: box.setIcon(QMessageBox::Question); break;
    case kMbIconExclamation: box.setIcon(QMessageBox::Warning); break;
    case kMbIconInformation: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
  }
  switch (call.flags & kMbButtonMask) {
    case kMbOkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Ok);
      break;
    case kMbYesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      break;
    // Any other button bits give a single OK button.
    default:
      box.setStandardButtons(QMessageBox::Ok);
      break;
  }
  switch (box.exec()) {
    case QMessageBox::Cancel: return kIdCancel;
    case QMessageBox::Yes: return kIdYes;
    case QMessageBox::No: return kIdNo;
    case QMessageBox::Ok: return kIdOk;
    default:
      // Closed with Esc or the close box: the answer a cancel-able box gives.
      if ((call.flags & kMbButtonMask) == kMbOkCancel) return kIdCancel;
      if ((call.flags & kMbButtonMask) == kMbYesNo) return kIdNo;
      return kIdOk;
  }
}

int QtMessageBoxService::Show(const MessageBoxCall& call) {
  // thread() is the thread the service was created on, so the service must be created on the
  // user-interface thread.
  if (QThread::currentThread() == thread()) return ShowNow(call);
  // A worker: the box is shown on the user-interface thread, and the worker waits for it there.
  int result = kIdOk;
  // The captured references stay valid because the calling thread blocks until the lambda has run;
  // a call from the service's own thread never gets here.
  QMetaObject::invokeMethod(
      this, [&result, &call] { result = ShowNow(call); }, Qt::BlockingQueuedConnection);
  return result;
}

void QtEventPump::Pump() {
  // User input is left queued so nothing the user does runs inside the wait.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // The short sleep keeps a waiting loop from spinning at full speed.
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void InstallQtPlatformServices() {
  // Function-level statics are created on the first call only, so repeated calls register the same
  // objects, which live until the program ends.
  static QtMessageBoxService* service = new QtMessageBoxService;
  static QtEventPump pump;
  SetMessageBoxService(service);
  SetUiEventPump(&pump);
}

}  // namespace vq
