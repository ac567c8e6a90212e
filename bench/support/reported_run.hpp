// A benchmark program's run: the benchmarks the command line selects,
// measured through one RatioReporter, then the program's own figures and
// goals printed from it once all have run.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <utility>

#include "ratio_reporter.hpp"

namespace zv::bench {

// [report] prints from the finished reporter; [aggregate] as RatioReporter
// takes it. Returns the program's exit code.
template <typename Report>
int run_reported(int argc, char** argv, Report&& report, std::string aggregate = {}) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter(std::move(aggregate));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::forward<Report>(report)(static_cast<const RatioReporter&>(reporter));
  benchmark::Shutdown();
  return 0;
}

}  // namespace zv::bench
