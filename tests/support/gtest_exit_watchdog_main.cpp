// Entry of the Qt-free test programs: GoogleTest's own, with the exit
// watchdog armed once the tests have run.
#include "exit_watchdog.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  zv::testing_support::armExitWatchdog();
  return failed;
}
