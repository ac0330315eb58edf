#include "app/qt/main_dialog.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

#include "app/console_table.h"
#include "app/qt/console_dialog.h"
#include "app/qt/control_ids.h"
#include "app/qt/dialog_font.h"
#include "app/qt/list_message.h"
#include "app/trace_page.h"
#include "device/trace_ring.h"
#include "device/usb_link.h"
#include "device/worker.h"

namespace vq {

int32_t g_TraceShownSequence = 1;

namespace {

ScrollRequest RequestFor(QAbstractSlider::SliderAction action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return ScrollRequest::kLineUp;
    case QAbstractSlider::SliderSingleStepAdd: return ScrollRequest::kLineDown;
    case QAbstractSlider::SliderPageStepSub: return ScrollRequest::kPageUp;
    case QAbstractSlider::SliderPageStepAdd: return ScrollRequest::kPageDown;
    case QAbstractSlider::SliderMove: return ScrollRequest::kThumbTrack;
    default: return ScrollRequest::kOther;
  }
}

}  // namespace

CDialogMainA::CDialogMainA(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("132"));
  const QFont font = DialogFont();

  list_ = new CListMessage(this);
  list_->setObjectName(QStringLiteral("1001"));
  list_->setFont(font);
  list_->InsertTraceColumns();
  connect(list_, &CListMessage::WheelTurned, this, &CDialogMainA::OnMouseWheel);

  scrollBar_ = new QScrollBar(Qt::Vertical, this);
  scrollBar_->setObjectName(QStringLiteral("1063"));
  scrollBar_->setSingleStep(1);
  connect(scrollBar_, &QAbstractSlider::actionTriggered, this,
          [this](int action) { OnVScroll(static_cast<QAbstractSlider::SliderAction>(action)); });

  for (const ConsoleEntry& entry : kConsoleTable) {
    const int id = entry.buttonId;
    auto* button = new QPushButton(QString::fromUtf8(entry.buttonText), this);
    Numbered(button, id);
    button->setAutoDefault(false);
    if (!entry.modal) button->setFont(font);
    button->setEnabled(false);  // until a console is registered for it
    connect(button, &QPushButton::clicked, this, [this, id] { OnConsoleButton(id); });
    buttons_[id] = button;
  }

  traceTimer_ = new QTimer(this);
  traceTimer_->setInterval(kTraceTimerPeriodMs);
  connect(traceTimer_, &QTimer::timeout, this, &CDialogMainA::OnTimer);

  ResetTrace();
  g_TraceShownSequence = g_TraceSequence.load();
}

CDialogMainA::~CDialogMainA() {
  // The frame refuses to close while a worker runs; a worker that is still there (ended by
  // itself, or in tests) must not outlive the consoles whose dialog it was given.
  StopWorker(UiEventPump());
  ReapFinishedWorker();
}

// ---- Consoles ----------------------------------------------------------------------------------

void CDialogMainA::RegisterConsole(int buttonId, ConsoleFactory factory) {
  consoles_[buttonId].factory = std::move(factory);
  if (QPushButton* button = Button(buttonId)) button->setEnabled(true);
}

ConsoleDialog* CDialogMainA::Console(int buttonId) const {
  auto it = consoles_.find(buttonId);
  return it == consoles_.end() ? nullptr : it->second.console;
}

std::vector<ConsoleDialog*> CDialogMainA::ExistingConsoles() const {
  std::vector<ConsoleDialog*> existing;
  for (const ConsoleEntry* entry : ConsolesInRefreshOrder()) {
    if (entry->modal) continue;
    if (ConsoleDialog* console = Console(entry->buttonId)) existing.push_back(console);
  }
  return existing;
}

void CDialogMainA::UpdateConsolesDeviceStatus() {
  for (ConsoleDialog* console : ExistingConsoles()) console->UpdateDeviceStatus();
}

QPushButton* CDialogMainA::Button(int buttonId) const {
  auto it = buttons_.find(buttonId);
  return it == buttons_.end() ? nullptr : it->second;
}

void CDialogMainA::DisableConsoleButtons() {
  for (const ConsoleEntry& entry : kConsoleTable) Button(entry.buttonId)->setEnabled(false);
}

void CDialogMainA::EnableConsoleButtons() {
  for (const ConsoleEntry& entry : kConsoleTable) {
    auto it = consoles_.find(entry.buttonId);
    Button(entry.buttonId)->setEnabled(it != consoles_.end() && it->second.factory);
  }
}

void CDialogMainA::OnConsoleButton(int buttonId) {
  auto it = consoles_.find(buttonId);
  if (it == consoles_.end() || !it->second.factory) return;
  ConsoleSlot& slot = it->second;

  const ConsoleEntry* entry = ConsoleEntryForButton(buttonId);
  if (entry && entry->modal) {
    // The logic analyser is modal: nothing else can be pressed while it is open.
    if (!slot.console) slot.console = slot.factory(this);
    if (!slot.console) return;
    slot.console->UpdateDeviceStatus();
    slot.console->exec();
    return;
  }

  DisableConsoleButtons();
  if (slot.console) {
    slot.console->showNormal();
    slot.console->raise();
    slot.console->activateWindow();
  } else {
    slot.console = slot.factory(this);
    if (slot.console) {
      slot.console->UpdateDeviceStatus();
      slot.console->show();
    }
  }
  if (!slot.console) {
    EnableConsoleButtons();
    return;
  }
  if (QPushButton* button = Button(buttonId)) button->setEnabled(true);
}

// ---- The list timer ------------------------------------------------------------------------------

void CDialogMainA::SetTraceTimer() {
  traceTimer_->start();
  m_TraceTimerId = kTraceTimerId;
  emit RunStateChanged();
}

void CDialogMainA::KillTraceTimer() {
  traceTimer_->stop();
  emit RunStateChanged();
}

bool CDialogMainA::TraceTimerActive() const { return traceTimer_->isActive(); }

void CDialogMainA::OnTimer() {
  // The run flag first: once it reads clear, every record the worker appended is visible below,
  // so the tick that stops the timer still shows the last of them.
  const bool running = g_ProtocolRunning.load() != 0;
  // New records are told by their numbers, not by the count, which stops at 100000 once the ring
  // is full. The number is published after its record and indices, so the page built after
  // reading it holds every record up to it.
  const int32_t sequence = g_TraceSequence.load(std::memory_order_acquire);
  if (sequence != g_TraceShownSequence) {
    const int32_t count = g_TraceCount.load();
    g_TraceTopRow.store(count);
    list_->RefreshPage();
    g_TraceShownSequence = sequence;
    SetScrollDescription(count, g_TraceRowsPerPage.load(), g_TraceTopRow.load());
  }
  if (!running) {
    KillTraceTimer();
    // The worker may have ended by itself: join it once it has returned, and let every console
    // whose window exists refresh its buttons and stop its own timers. All of them, not only the
    // J1850, ISO 15765 and ISO 14230 consoles: any console whose worker ended by itself would
    // otherwise keep showing Stop enabled and Start disabled, and its own timers would go on
    // running without a worker.
    ReapFinishedWorker();
    for (ConsoleDialog* console : ExistingConsoles()) console->OnWorkerEnded();
  }
}

// ---- Scrolling ---------------------------------------------------------------------------------

void CDialogMainA::SetScrollDescription(int32_t maximum, int32_t page, int32_t position) {
  scrollMax_ = std::max<int32_t>(0, maximum);
  scrollPage_ = std::max<int32_t>(0, page);
  const int32_t last = std::max<int32_t>(0, scrollMax_ - scrollPage_);
  scrollPos_ = std::clamp<int32_t>(position, 0, last);
  const QSignalBlocker blocker(scrollBar_);
  scrollBar_->setRange(0, last);
  scrollBar_->setPageStep(scrollPage_);
  scrollBar_->setValue(scrollPos_);
}

void CDialogMainA::RefreshTrace() {
  list_->RefreshPage();
  // The list now shows the ring as it is: after Empty Item or Open File only records appended
  // later count as new.
  g_TraceShownSequence = g_TraceSequence.load(std::memory_order_acquire);
  SetScrollDescription(g_TraceCount.load(), g_TraceRowsPerPage.load(), g_TraceTopRow.load());
}

void CDialogMainA::ApplyScrollPosition(int32_t position) {
  scrollPos_ = std::max<int32_t>(0, position);
  g_TraceTopRow.store(scrollPos_);
  list_->RefreshPage();
  scrollPos_ = g_TraceTopRow.load();  // the page refresh may have pulled it back
}

void CDialogMainA::OnVScroll(QAbstractSlider::SliderAction action) {
  const int32_t thumb = scrollBar_->sliderPosition();
  const int32_t position =
      ScrollPosition(RequestFor(action), scrollPos_, scrollPage_, scrollMax_, thumb);
  ApplyScrollPosition(position);
  scrollBar_->setSliderPosition(scrollPos_);
}

void CDialogMainA::OnMouseWheel(int wheelDelta) {
  const int32_t position = WheelPosition(wheelDelta, scrollPos_, scrollPage_, scrollMax_);
  ApplyScrollPosition(position);
  const QSignalBlocker blocker(scrollBar_);
  scrollBar_->setValue(scrollPos_);
}

void CDialogMainA::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  if (delta != 0) OnMouseWheel(delta);
  event->accept();
}

// ---- Layout --------------------------------------------------------------------------------------

void CDialogMainA::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayoutControls(width(), height());
}

void CDialogMainA::LayoutControls(int w, int h) {
  list_->setGeometry(5, 0, std::max(0, w - 30), std::max(0, h - 90));
  g_TraceRowsPerPage.store(RowsPerPageForHeight(h));
  list_->RefreshPage();
  SetScrollDescription(g_TraceCount.load(), g_TraceRowsPerPage.load(), g_TraceTopRow.load());
  scrollBar_->setGeometry(w - 25, 0, 20, std::max(0, h - 90));

  for (const ConsoleEntry& entry : kConsoleTable) {
    const ButtonRect rect = ButtonRectFor(entry.place, w, h);
    Button(entry.buttonId)->setGeometry(rect.x, rect.y, rect.width, rect.height);
  }
}

}  // namespace vq
