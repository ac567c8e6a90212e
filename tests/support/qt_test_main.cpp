// Test entry for the application's tests: one QApplication for the process,
// offscreen unless a platform is given, in a home folder of its own.
#include "test_home.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Before QApplication, so every path Qt and the application derive
  // (storage, data root, token file, caches) lies in the temporary home.
  const zv::testing_support::TestHome home;
  if (!home.isValid()) return 1;
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
