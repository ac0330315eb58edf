// What a console window asks of the window that holds it (the main dialog): the list timer that
// keeps the monitor current while a worker runs, the console buttons once the console closes, and
// the parent for its top-level window. The console knows nothing more of the main dialog.
#pragma once

class QWidget;

namespace vq {

class ConsoleHost {
 public:
  virtual ~ConsoleHost() = default;
  // Starts the 250 ms list timer (a worker has started).
  virtual void SetTraceTimer() = 0;
  // Re-enables the console buttons (the console has closed).
  virtual void EnableConsoleButtons() = 0;
  // The window the console's dialog belongs to (its Qt parent).
  virtual QWidget* ConsoleParent() = 0;
};

}  // namespace vq
