#include "app/qt/console_dialog.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QMetaObject>
#include <QPushButton>
#include <QWidget>

#include "app/console_buttons.h"
#include "app/qt/control_binder.h"
#include "app/qt/control_ids.h"
#include "app/qt/form.h"
#include "app/qt/qt_console_timers.h"
#include "device/usb_link.h"
#include "device/worker.h"
#include "platform/message_box.h"

namespace vq {

// Hands a worker's updates to the user-interface thread; the window applies them in order. A post
// that arrives after the window has gone is dropped by Qt with its context object.
class ConsoleDialog::Poster : public UiUpdatePoster {
 public:
  explicit Poster(ConsoleDialog* dialog) : dialog_(dialog) {}
  void Post(UiUpdate update) override {
    ConsoleDialog* dialog = dialog_;
    QMetaObject::invokeMethod(
        dialog, [dialog, update = std::move(update)] { dialog->Apply(update); }, Qt::QueuedConnection);
  }

 private:
  ConsoleDialog* dialog_;
};

ConsoleDialog::ConsoleDialog(ConsoleHost* host, ConsoleCaptions captions)
    : QDialog(host ? host->ConsoleParent() : nullptr),
      host_(host),
      captions_(captions),
      timers_(new QtConsoleTimers(this)) {
  // A top-level window of its own, not modal: the main window stays usable beside it.
  setModal(false);
}

ConsoleDialog::~ConsoleDialog() {
  // The controls are deleted after the logic; a focused edit's last focus-out must not reach it,
  // nor a tick or a worker's post.
  delete binder_;
  binder_ = nullptr;
  timers_->SetTickHandler(nullptr);
  if (logic_) logic_->SetUiPoster(nullptr);
}

void ConsoleDialog::AttachLogic() {
  if (!logic_ || binder_ != nullptr) return;
  binder_ = new ControlBinder(this, *logic_);
  binder_->BindAll();
  NameFieldsByLabels(this);
  timers_->SetTickHandler([this](int id) { Apply(logic_->OnTimer(id)); });
  poster_ = std::make_unique<Poster>(this);
  logic_->SetUiPoster(poster_.get());
  UpdateDeviceStatus();
  logic_->LoadDefaultSettings();
  Apply(logic_->UpdateControls());
}

void ConsoleDialog::Apply(const UiUpdate& update) {
  if (binder_ != nullptr) binder_->Apply(update);
}

QGridLayout* ConsoleDialog::MakeButtons(const std::vector<ConsoleButton>& table, int columns) {
  auto* grid = new QGridLayout;
  int index = 0;
  for (const ConsoleButton& row : table) {
    QPushButton* button = MakeButton(row.id, row.text, this);
    grid->addWidget(button, index / columns, index % columns);
    ++index;
    const int id = row.id;
    switch (row.role) {
      case ButtonRole::kStart:
        startButtons_ << button->objectName();
        connect(button, &QPushButton::clicked, this, &ConsoleDialog::OnBnClickedSetAndRun);
        break;
      case ButtonRole::kStop:
        runButtons_ << button->objectName();
        connect(button, &QPushButton::clicked, this, &ConsoleDialog::OnBnClickedStop);
        break;
      case ButtonRole::kRun:
        runButtons_ << button->objectName();
        connect(button, &QPushButton::clicked, this, [this, id] {
          if (logic_) Apply(logic_->OnButton(id));
        });
        break;
      case ButtonRole::kAction:
        connect(button, &QPushButton::clicked, this, [this, id] {
          if (logic_) Apply(logic_->OnButton(id));
        });
        break;
      case ButtonRole::kExit:
        connect(button, &QPushButton::clicked, this, &ConsoleDialog::OnBnClickedExit);
        break;
    }
  }
  return grid;
}

QStringList ConsoleDialog::StartButtonNames() const {
  if (!startButtons_.isEmpty() || !runButtons_.isEmpty()) return startButtons_;
  return {QString::number(console_buttons::kSetAndRun)};
}

QStringList ConsoleDialog::RunButtonNames() const {
  if (!startButtons_.isEmpty() || !runButtons_.isEmpty()) return runButtons_;
  return {QString::number(console_buttons::kStop), QString::number(console_buttons::kSend)};
}

void ConsoleDialog::StopConsoleTimers() {
  if (logic_) Apply(logic_->StopTimers());
}

QString ConsoleDialog::StatusCaption() const {
  if (g_DeviceConnected.load()) {
    return QString::fromStdString(FormatConnectedCaption(captions_.connected, g_DeviceNumber.load()));
  }
  return QString::fromUtf8(captions_.noDevice);
}

void ConsoleDialog::UpdateDeviceStatus() {
  setWindowTitle(StatusCaption());
  EnableRunButtons(g_ProtocolRunning.load() != 0);
}

void ConsoleDialog::EnableRunButtons(bool running) {
  const bool connected = g_DeviceConnected.load() != 0;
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

void ConsoleDialog::OnBnClickedSetAndRun() {
  if (!logic_) return;
  const StartOutcome outcome = logic_->Start([this] {
    if (host_) host_->SetTraceTimer();
  });
  Apply(outcome.update);
  UpdateDeviceStatus();
  // A worker that failed at once may have cleared the run flag before the status read it: the
  // window shows the run it started, whose timers go on, until the list timer's tick shows its end
  // (as after a Stop that found no worker).
  if (outcome.started) EnableRunButtons(true);
}

void ConsoleDialog::OnBnClickedStop() {
  if (!logic_) return;
  const StopOutcome outcome = logic_->Stop(UiEventPump());
  Apply(outcome.update);
  // A worker that ended by itself leaves the status to the list timer's tick, which stops the
  // run's timers with it: Start is not offered while they still run.
  if (outcome.stopped) UpdateDeviceStatus();
}

bool ConsoleDialog::RefuseWhileRunning(const QString& caption) {
  if (!g_ProtocolRunning.load()) return false;
  ShowMessageBox(kStopDeviceFirstText, caption.toStdString(), kMbOk | kMbIconExclamation);
  return true;
}

void ConsoleDialog::CloseConsole() {
  if (host_) host_->EnableConsoleButtons();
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
  if (host_) host_->EnableConsoleButtons();
  event->accept();
}

}  // namespace vq
