#pragma once

// Peak resident memory of one benchmark rather than of the process so far:
// the kernel's high-water mark is reset when the benchmark starts (Linux
// /proc/self/clear_refs "5"), so a step that follows a larger one reports
// its own peak. "step_MiB" is the rise of that peak above the resident size
// at the start (the step's own working memory; cached inputs excluded).
// Freed heap pages are handed back first, so memory an earlier benchmark
// freed does not count as this one's start.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <string>

namespace zv::bench {

class StepMemory {
 public:
  StepMemory() {
    malloc_trim(0);
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.flush();
    reset_ = bool(refs);
    start_kib_ = status_kib("VmRSS:");
  }

  void report(benchmark::State& state) const {
    state.counters["peak_MiB"] = peak_mib();
    state.counters["step_MiB"] = step_mib();
  }

  // The highest resident size since the start, and its rise above the
  // resident size at the start (-1: no reset, no figure), in MiB.
  double peak_mib() const { return status_kib("VmHWM:") / 1024.0; }
  double step_mib() const { return reset_ ? peak_mib() - start_kib_ / 1024.0 : -1.0; }

 private:
  static double status_kib(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
      if (word == key) {
        double kib = 0;
        status >> kib;
        return kib;
      }
    return 0;
  }

  bool reset_ = false;
  double start_kib_ = 0;
};

}  // namespace zv::bench
