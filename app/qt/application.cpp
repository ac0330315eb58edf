#include "app/qt/application.h"

#include <QEvent>
#include <QScreen>
#include <QTimer>

#include <algorithm>

#include "app/qt/main_dialog.h"
#include "app/qt/main_frame.h"
#include "device/usb_link.h"
#include "platform/message_box.h"

namespace vq {

const char* const kUsbLibraryMissingText = "mpusbapi.dll file not fond！";

namespace {

// Resizes and moves `window` so that the whole of it, the window manager's title bar and borders
// included, lies in its screen's free area (as far as its minimum size allows). Returns whether the
// decorations are known, that is whether the frame is larger than the client area.
bool FitIntoAvailableArea(QWidget* window) {
  const QScreen* screen = window->screen();
  if (screen == nullptr) return false;
  const QRect area = screen->availableGeometry();
  const QRect frame = window->frameGeometry();
  const QSize decorations = frame.size() - window->size();
  const QSize size = window->size().boundedTo(area.size() - decorations);
  if (size != window->size()) window->resize(size);
  const QSize outer = window->size() + decorations;
  const int x = std::max(area.left(), std::min(frame.left(), area.left() + area.width() - outer.width()));
  const int y = std::max(area.top(), std::min(frame.top(), area.top() + area.height() - outer.height()));
  if (QPoint(x, y) != frame.topLeft()) window->move(x, y);
  return decorations.width() > 0 || decorations.height() > 0;
}

// The window manager tells a window's decorations only once it is shown: until they are known,
// every move and resize of the shown frame fits it into the free area again. It ends then, or after
// a few seconds on a desktop without decorations, so that the user moves the frame freely after.
class FitOnceDecorated : public QObject {
 public:
  explicit FitOnceDecorated(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
    QTimer::singleShot(kGiveUpMs, this, &QObject::deleteLater);
    Fit();
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                               event->type() == QEvent::Show)) {
      Fit();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  static constexpr int kGiveUpMs = 5000;

  void Fit() {
    if (done_ || !window_->isVisible()) return;
    if (FitIntoAvailableArea(window_)) {
      done_ = true;
      deleteLater();
    }
  }

  QWidget* window_;
  bool done_ = false;
};

}  // namespace

Application::Application() = default;

Application::~Application() {
  frame_.reset();
  if (libraryLoaded_) FreeUsbLibrary();
}

int Application::Start(const Loader& loader, const ConsoleRegistrar& registerConsoles) {
  if (!loader || !loader()) {
    ShowMessageBox(kUsbLibraryMissingText);
    return 1;
  }
  libraryLoaded_ = true;
  frame_ = std::make_unique<CMainFrame>();
  if (registerConsoles) registerConsoles(*frame_->MainDialog());
  // The frame opens at its own size, or as large as the screen's free area where that is smaller
  // (a 1366x768 laptop with its task bar), so its console buttons and status bar stay in sight.
  // Once shown, its title bar and borders count too.
  if (const QScreen* screen = frame_->screen()) {
    frame_->resize(frame_->size().boundedTo(screen->availableGeometry().size()));
  }
  frame_->show();
  new FitOnceDecorated(frame_.get());
  return 0;
}

}  // namespace vq
