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

// [worstTurns] is printed when the step fails, to tell a starved thread
// (waiting for a processor) from one that worked or blocked.
inline void expectNoFreeze(const std::string& walk, const std::string& step, qint64 busiestMs, qint64 longestMs,
                           const std::string& worstTurns = {}) {
  std::printf("[walk step]\t%s\t%s\t%lld\t%lld\t%lld\n", walk.c_str(), step.c_str(),
              static_cast<long long>(busiestMs), static_cast<long long>(longestMs),
              static_cast<long long>(kTurnGoalMs));
  std::fflush(stdout);
  EXPECT_LT(longestMs, kFreezeGapMs) << walk << " / " << step << ": a wall-clock freeze, busiest turn " << busiestMs
                                     << " ms\n"
                                     << worstTurns;
  EXPECT_LT(busiestMs, kFreezeBusyMs) << walk << " / " << step << ": the interface thread's own work, longest gap "
                                      << longestMs << " ms\n"
                                      << worstTurns;
}

inline void expectNoFreeze(const std::string& walk, const std::string& step, const GapRun& run) {
  expectNoFreeze(walk, step, run.busiestGapMs, run.longestGapMs, run.worstTurns);
}

}  // namespace zv::testing_support
