// Test entry for the application's tests: one QApplication for the process,
// offscreen unless a platform is given, in a home folder of its own.
#include "exit_watchdog.h"
#include "test_home.h"

#include <QApplication>
#include <QEventLoop>
#include <QThreadPool>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Before QApplication, so every path Qt and the application derive
  // (storage, data root, token file, caches) lies in the temporary home.
  const zv::testing_support::TestHome home;
  if (!home.isValid()) return 1;
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  zv::testing_support::armExitWatchdog();
  // Work a test left on the shared pool (a preview still drawing text) ends
  // while the GUI side of the application still exists to serve it; events
  // keep being served meanwhile, or work that hands a step to this thread
  // would wait for it for ever.
  while (!QThreadPool::globalInstance()->waitForDone(20)) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return failed;
}
