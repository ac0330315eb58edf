// VQ2640 Developer Kits: the program.
#include <QApplication>

#include "program/console_registry.h"
#include "app/qt/application.h"
#include "app/qt/qt_services.h"
#include "device/usb_link.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("VQ2640 Developer Kits"));
  vq::InstallQtPlatformServices();

  vq::Application application;
  // Start gets the USB library loader and the console registration as callbacks. A nonzero result
  // ends the program with that exit code before the Qt event loop runs; zero goes on to
  // app.exec().
  if (const int exitCode = application.Start([] { return vq::LoadUsbLibrary(); },
                                             [](vq::CDialogMainA& m) { vq::RegisterConsoles(m); })) {
    return exitCode;
  }
  return app.exec();
}
