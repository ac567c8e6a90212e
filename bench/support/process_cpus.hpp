// Holds a benchmark's whole process (every thread, pools included) to a
// number of processors, chosen among those it was started on, so that a
// run under taskset stays where it was put.
#pragma once

#include <sched.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zv::bench {

// The processors the process was started on, read once before any narrowing.
inline const std::vector<int>& start_cpus() {
  static const std::vector<int> cpus = [] {
    std::vector<int> out;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
      for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &set)) out.push_back(i);
    return out;
  }();
  return cpus;
}

// Every thread of the process on the first `cores` of those processors;
// threads started later inherit it. Returns how many it got.
inline int hold_process_to(int cores) {
  cpu_set_t set;
  CPU_ZERO(&set);
  int used = 0;
  for (int cpu : start_cpus()) {
    if (used == cores) break;
    CPU_SET(cpu, &set);
    ++used;
  }
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec))
    sched_setaffinity(pid_t(std::stol(task.path().filename().string())), sizeof set, &set);
  return used;
}

}  // namespace zv::bench
