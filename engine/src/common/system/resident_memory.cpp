/*
 * Reads the process's resident size from the kernel and measures how far it climbs during a piece
 * of work, using a polling thread.
 */
#include "common/system/resident_memory.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "common/system/working_set.hpp"

namespace zv::system {

uint64_t resident_bytes() {
  FILE* file = std::fopen("/proc/self/statm", "r");
  if (!file) return 0;
  unsigned long long total = 0, resident = 0;
  const int read = std::fscanf(file, "%llu %llu", &total, &resident);
  std::fclose(file);
  if (read != 2) return 0;
  const long page = sysconf(_SC_PAGESIZE);
  // The second statm field counts pages, hence the multiplication.
  return resident * uint64_t(page > 0 ? page : 4096);
}

uint64_t peak_resident_rise(const std::function<void()>& work) {
  // Free heap pages still resident would raise the starting figure and hide memory that the work
  // reuses.
  release_free_heap();
  const uint64_t before = resident_bytes();
  std::atomic<bool> done{false};
  std::atomic<uint64_t> peak{before};
  std::thread sampler([&] {
    while (!done.load(std::memory_order_relaxed)) {
      const uint64_t now = resident_bytes();
      if (now > peak.load(std::memory_order_relaxed)) peak.store(now, std::memory_order_relaxed);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  work();
  // Whatever `work` still holds at its end counts as well.
  peak.store(std::max(peak.load(), resident_bytes()));
  done.store(true);
  sampler.join();
  // A zero start means the size was unreadable, so no rise can be given; the comparison also keeps
  // the unsigned subtraction from wrapping.
  return before == 0 || peak.load() <= before ? 0 : peak.load() - before;
}

}  // namespace zv::system
