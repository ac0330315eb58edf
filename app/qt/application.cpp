#include "app/qt/application.h"

#include <QScreen>

#include "app/qt/main_dialog.h"
#include "app/qt/main_frame.h"
#include "device/usb_link.h"
#include "platform/message_box.h"

namespace vq {

const char* const kUsbLibraryMissingText = "mpusbapi.dll file not fond！";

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
  if (const QScreen* screen = frame_->screen()) {
    frame_->resize(frame_->size().boundedTo(screen->availableGeometry().size()));
  }
  frame_->show();
  return 0;
}

}  // namespace vq
