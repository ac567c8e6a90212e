// A benchmark program that needs a QApplication: run_reported with an
// offscreen one alive around the whole run.
#pragma once

#include <QApplication>
#include <QtGlobal>

#include <utility>

#include "reported_run.hpp"

namespace zv::bench {

// As run_reported; the platform is forced offscreen, so a run never opens a
// window on the developer's screen. Returns the program's exit code.
template <typename Report>
int run_offscreen_reported(int& argc, char** argv, Report&& report) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return run_reported(argc, argv, std::forward<Report>(report));
}

}  // namespace zv::bench
