// Start-up of the program, kept apart from main() so that tests can run it: the USB library is
// loaded first (without it the program shows one message and ends), then the frame is built, the
// consoles are registered with its main dialog, and the frame is shown.
#pragma once

#include <functional>
#include <memory>

namespace vq {

class CDialogMainA;
class CMainFrame;

extern const char* const kUsbLibraryMissingText;  // "mpusbapi.dll file not fond！"

class Application {
 public:
  using Loader = std::function<int()>;  // 1 when the USB library's entry points are there
  using ConsoleRegistrar = std::function<void(CDialogMainA&)>;

  Application();
  ~Application();

  // 0 when the frame is up; otherwise the program's exit code (after the message). Needs a
  // QApplication.
  int Start(const Loader& loader, const ConsoleRegistrar& registerConsoles);
  CMainFrame* Frame() const { return frame_.get(); }

 private:
  std::unique_ptr<CMainFrame> frame_;
  bool libraryLoaded_ = false;
};

}  // namespace vq
