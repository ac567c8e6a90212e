// What one stage of the day (or one anchor) took: wall time, processor time
// of this process and of the programs it started, peak resident memory of
// the process during the stage with the allocator's bytes in use at that
// peak (far below it: memory the allocator kept, not the stage), and every
// photo that failed with the text it failed with. The stages run one after
// another in one process.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "../support/memory_sampler.hpp"
#include "../support/step_memory.hpp"

namespace zv::bench::day {

struct PhotoFailure {
  std::string path, text;
};

struct StageFigures {
  std::string name;
  size_t photos = 0;
  double seconds = 0, cpu_seconds = 0, child_cpu_seconds = 0;
  double peak_mib = 0, step_mib = 0, in_use_at_peak_mib = 0;
  std::vector<PhotoFailure> failures;
  std::string error;  // set when the stage as a whole did not finish
};

inline double cpu_seconds_of(int who) {
  rusage u{};
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs `body(figures)` as the stage `name` of `photos` photos and measures it.
template <typename Body>
StageFigures measure_stage(const std::string& name, size_t photos, Body&& body) {
  StageFigures f;
  f.name = name;
  f.photos = photos;
  const StepMemory memory;
  MemorySampler sampler;
  const double cpu0 = cpu_seconds_of(RUSAGE_SELF), child0 = cpu_seconds_of(RUSAGE_CHILDREN);
  const auto t0 = std::chrono::steady_clock::now();
  body(f);
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  f.cpu_seconds = cpu_seconds_of(RUSAGE_SELF) - cpu0;
  f.child_cpu_seconds = cpu_seconds_of(RUSAGE_CHILDREN) - child0;
  sampler.stop();
  f.peak_mib = memory.peak_mib();
  f.in_use_at_peak_mib = sampler.in_use_at_peak_mib();
  f.step_mib = memory.step_mib();
  return f;
}

// Failures gathered from several threads.
class FailureList {
 public:
  void add(std::string path, std::string text) {
    const std::lock_guard guard(lock_);
    list_.push_back({std::move(path), std::move(text)});
  }
  std::vector<PhotoFailure> take() {
    const std::lock_guard guard(lock_);
    return std::move(list_);
  }

 private:
  std::mutex lock_;
  std::vector<PhotoFailure> list_;
};

}  // namespace zv::bench::day
