// The main dialog: a button for each console of the console table (kConsoleTable: its number,
// text, place and order), the monitor list with its scroll bar and the 250 ms list timer that
// keeps the list current while a worker runs. Consoles are registered by the program (the
// consoles' libraries build on this one); a button without a console stays disabled. One console
// is open at a time: opening one disables every button but its own, and a console re-enables them
// when it closes.
#pragma once

#include <QAbstractSlider>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "app/qt/console_host.h"

class QPushButton;
class QResizeEvent;
class QScrollBar;
class QTimer;
class QWheelEvent;

namespace vq {

class CDialogMainA;
class CListMessage;
class ConsoleDialog;

// The number of the record that was to come next when the list last showed the newest page
// (g_TraceSequence then; user-interface thread only). It goes on moving once the ring is full,
// when the count stays at 100000.
extern int32_t g_TraceShownSequence;

// The list timer's id and period.
constexpr int kTraceTimerId = 1;
constexpr int kTraceTimerPeriodMs = 250;

// Builds a console's window for its host (the main dialog).
using ConsoleFactory = std::function<ConsoleDialog*(ConsoleHost* host)>;

// The factory of a console window class whose constructor takes its host.
template <typename Console>
ConsoleFactory ConsoleFactoryOf() {
  return [](ConsoleHost* host) -> ConsoleDialog* { return new Console(host); };
}

class CDialogMainA : public QWidget, public ConsoleHost {
  Q_OBJECT

 public:
  explicit CDialogMainA(QWidget* parent = nullptr);
  ~CDialogMainA() override;

  // ---- Consoles -------------------------------------------------------------------------------
  // The console that button `buttonId` opens; created by `factory` the first time the button is
  // pressed. Enables the button.
  void RegisterConsole(int buttonId, ConsoleFactory factory);
  // The console of `buttonId` once its window exists, else nullptr.
  ConsoleDialog* Console(int buttonId) const;
  // Every modeless console whose window exists, in the order Connect refreshes them (the table's
  // refresh ranks). The modal logic analyser is not among them: it refreshes its own status
  // whenever it is shown and from its own timer.
  std::vector<ConsoleDialog*> ExistingConsoles() const;
  // UpdateDeviceStatus of every existing console (Connect, Disconnect).
  void UpdateConsolesDeviceStatus();
  // The handler of a console button.
  void OnConsoleButton(int buttonId);
  // Disables every console button, in the table's order.
  void DisableConsoleButtons();
  // Enables the buttons that have a console, in the table's order.
  void EnableConsoleButtons() override;
  QWidget* ConsoleParent() override { return this; }
  QPushButton* Button(int buttonId) const;

  // ---- The list timer ------------------------------------------------------------------------
  void SetTraceTimer() override;
  void KillTraceTimer();
  bool TraceTimerActive() const;
  // One tick of the list timer: jumps to the newest page when anything was appended since the
  // last tick (full ring included); when the run flag is clear, stops the timer, joins the
  // finished worker and tells every existing console.
  void OnTimer();
  int m_TraceTimerId = 0;

  // ---- The list and its scroll bar -----------------------------------------------------------
  CListMessage* List() const { return list_; }
  QScrollBar* ScrollBar() const { return scrollBar_; }
  // The scroll bar's range 0..maximum (the record count), page and position.
  void SetScrollDescription(int32_t maximum, int32_t page, int32_t position);
  int32_t ScrollMaximum() const { return scrollMax_; }
  int32_t ScrollPage() const { return scrollPage_; }
  int32_t ScrollPositionValue() const { return scrollPos_; }
  // Refreshes the list's page and the scroll bar from the ring (Empty Item, Open File).
  void RefreshTrace();
  // The scroll bar's requests and the wheel.
  void OnVScroll(QAbstractSlider::SliderAction action);
  void OnMouseWheel(int wheelDelta);

 signals:
  // The list timer started or stopped: a worker started, or its end was noticed.
  void RunStateChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void LayoutControls(int width, int height);
  void ApplyScrollPosition(int32_t position);

  struct ConsoleSlot {
    ConsoleFactory factory;
    ConsoleDialog* console = nullptr;
  };
  std::map<int, ConsoleSlot> consoles_;
  std::map<int, QPushButton*> buttons_;
  CListMessage* list_ = nullptr;
  QScrollBar* scrollBar_ = nullptr;
  QTimer* traceTimer_ = nullptr;
  int32_t scrollMax_ = 0;
  int32_t scrollPage_ = 0;
  int32_t scrollPos_ = 0;
};

}  // namespace vq
