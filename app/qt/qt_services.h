// The platform services the Qt application installs: message boxes shown with QMessageBox (a
// worker's box is shown on the user-interface thread while the worker waits for the answer) and
// the event pump that keeps the user interface's events flowing while it waits for a worker.
#pragma once

#include <QObject>

#include "platform/message_box.h"
#include "platform/worker_thread.h"

namespace vq {

class QtMessageBoxService : public QObject, public MessageBoxService {
  Q_OBJECT

 public:
  // Create on the user-interface thread (after the QApplication).
  QtMessageBoxService();
  int Show(const MessageBoxCall& call) override;

  // The box itself; user-interface thread only.
  static int ShowNow(const MessageBoxCall& call);
};

class QtEventPump : public EventPump {
 public:
  // Handles the pending events other than user input (a worker's message box is such an event;
  // the box itself takes the user's input), then waits a millisecond.
  void Pump() override;
};

// Installs both for the rest of the program (needs a QApplication).
void InstallQtPlatformServices();

}  // namespace vq
