// main() of the Qt benchmarks: the application object on main's stack (offscreen unless
// QT_QPA_PLATFORM says otherwise), so that it is gone before Qt's own clean-up at exit; a static
// one is destroyed after it, and the program crashed on its way out.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>

#include <QApplication>

namespace vq::bench {

inline int RunQtBenchmarks(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace vq::bench
