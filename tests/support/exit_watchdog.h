#pragma once

// A test program that does not end soon after its last test (a worker not
// joined, a quit path waiting on itself) would otherwise hold its runner
// until the runner's limit, printing nothing. Armed once the tests have run,
// the watchdog waits the given seconds (ZV_EXIT_WATCHDOG_SECONDS overrides
// them) and, if the process is still there, prints every thread's name,
// wait channel and call stack to stderr and ends the process with status 3,
// so the hang fails the run with its cause beside it.
namespace zv::testing_support {

void armExitWatchdog(int seconds = 20);

}  // namespace zv::testing_support
