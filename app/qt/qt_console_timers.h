// The console timers on QTimer: one repeating timer per id, ticking into the console's handler on
// the user-interface thread.
#pragma once

#include <QObject>

#include <functional>
#include <map>

#include "app/console_ui.h"

class QTimer;

namespace vq {

class QtConsoleTimers : public QObject, public ConsoleTimers {
  Q_OBJECT

 public:
  using TickHandler = std::function<void(int id)>;
  explicit QtConsoleTimers(QObject* parent = nullptr);

  // Called with the timer's id on every tick.
  void SetTickHandler(TickHandler handler) { onTick_ = std::move(handler); }

  void SetTimer(int id, int periodMs) override;
  void KillTimer(int id) override;
  bool IsRunning(int id) const override;
  // The QTimer of an id (objectName "timer<id>"), created on first use.
  QTimer* Timer(int id);

 private:
  std::map<int, QTimer*> timers_;
  TickHandler onTick_;
};

}  // namespace vq
