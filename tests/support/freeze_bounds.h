// How a walk or a page test judges the interface thread's turns. A freeze a
// user sees on any machine, however loaded, fails it: a wall-clock gap of
// kFreezeGapMs or a turn of kFreezeBusyMs of the thread's own work. The
// 50 ms goal of a step is judged on a quiet machine: each step prints its
// busiest turn in the form scripts/bench reads into its table, and is not
// asserted here, since a loaded test machine stretches every turn.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "event_loop_gap.h"

namespace zv::testing_support {

inline constexpr qint64 kFreezeGapMs = 150;
inline constexpr qint64 kTurnGoalMs = 50;

// Only the meter's own record is judged, so every failing check prints its
// worst turns' traces: the thread's own work, the kernel's share of it and
// its wait for a processor tell a starved thread from one that worked or
// blocked.
inline void expectNoFreeze(const std::string& walk, const std::string& step, const WorstTurns& worst) {
  std::printf("[walk step]\t%s\t%s\t%lld\t%lld\t%lld\n", walk.c_str(), step.c_str(),
              static_cast<long long>(worst.busiestMs), static_cast<long long>(worst.longestMs),
              static_cast<long long>(kTurnGoalMs));
  std::fflush(stdout);
  const std::string trace = worst.trace().empty() ? std::string("(no turn traced)\n") : worst.trace();
  EXPECT_LT(worst.longestMs, kFreezeGapMs) << walk << " / " << step << ": a wall-clock freeze, busiest turn "
                                           << worst.busiestMs << " ms\n"
                                           << trace;
  EXPECT_LT(worst.busiestMs, kFreezeBusyMs) << walk << " / " << step
                                            << ": the interface thread's own work, longest gap " << worst.longestMs
                                            << " ms\n"
                                            << trace;
}

inline void expectNoFreeze(const std::string& walk, const std::string& step, const GapRun& run) {
  expectNoFreeze(walk, step, run.worst);
}

}  // namespace zv::testing_support
