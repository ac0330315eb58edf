// One QApplication for every GUI test of a test program (created on first use, never destroyed
// before the program ends). The tests run with QT_QPA_PLATFORM=offscreen.
#pragma once

#include <QApplication>

#include <cstdlib>

namespace vq {

inline QApplication* EnsureQApplication() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "vq_gui_test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return app;
}

}  // namespace vq
