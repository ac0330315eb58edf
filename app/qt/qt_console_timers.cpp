#include "app/qt/qt_console_timers.h"

#include <QTimer>

namespace vq {

QtConsoleTimers::QtConsoleTimers(QObject* parent) : QObject(parent) {}

QTimer* QtConsoleTimers::Timer(int id) {
  auto found = timers_.find(id);
  if (found != timers_.end()) return found->second;
  auto* timer = new QTimer(this);
  timer->setObjectName(QStringLiteral("timer%1").arg(id));
  // A coarse timer may shift a 3 s period by 150 ms; keep-alive periods should hold.
  timer->setTimerType(Qt::PreciseTimer);
  connect(timer, &QTimer::timeout, this, [this, id] {
    if (onTick_) onTick_(id);
  });
  timers_[id] = timer;
  return timer;
}

void QtConsoleTimers::SetTimer(int id, int periodMs) {
  // QTimer::start restarts a running timer with the new period.
  Timer(id)->start(periodMs < 0 ? 0 : periodMs);
}

void QtConsoleTimers::KillTimer(int id) {
  auto found = timers_.find(id);
  if (found != timers_.end()) found->second->stop();
}

bool QtConsoleTimers::IsRunning(int id) const {
  auto found = timers_.find(id);
  return found != timers_.end() && found->second->isActive();
}

}  // namespace vq
