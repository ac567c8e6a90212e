#pragma once

// What the resident memory was made of at its highest point during a step:
// a thread samples the resident size and the allocator's own count of the
// bytes handed out (mallinfo2) every millisecond or two. A peak far above
// the bytes in use is memory the allocator kept after it was freed; a peak
// close to them is memory the step really held at once.
// A benchmark that allocates through jemalloc, as the program does, reads
// its count (stats.allocated) instead, since glibc's then counts nothing.
// ZV_BENCH_MEMORY_TRACE=1 prints every new high to stderr with its time,
// ZV_BENCH_IN_USE_TRACE=1 every move of the bytes in use by 8 MiB or more
// (steady-clock seconds, to set beside the engine's own log lines).

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace zv::bench {

class MemorySampler {
 public:
  MemorySampler()
      : trace_(std::getenv("ZV_BENCH_MEMORY_TRACE") != nullptr),
        in_use_trace_(std::getenv("ZV_BENCH_IN_USE_TRACE") != nullptr) {
    thread_ = std::thread([this] { loop(); });
  }
  ~MemorySampler() { stop(); }
  MemorySampler(const MemorySampler&) = delete;
  MemorySampler& operator=(const MemorySampler&) = delete;

  void stop() {
    if (!thread_.joinable()) return;
    done_.store(true);
    thread_.join();
  }

  // Counters in MiB: the highest resident size sampled, the allocator's
  // bytes in use at that moment, and the highest bytes in use at any sample.
  void report(benchmark::State& state, const char* prefix = "") {
    stop();
    const std::string p(prefix);
    state.counters[p + "sampled_peak_MiB"] = peak_mib();
    state.counters[p + "in_use_at_peak_MiB"] = in_use_at_peak_mib();
    state.counters[p + "in_use_high_MiB"] = mib(in_use_high_);
  }

  // The same figures for a caller without a benchmark's state; read them
  // after stop().
  double peak_mib() const { return mib(peak_rss_); }
  double in_use_at_peak_mib() const { return mib(in_use_at_peak_); }

 private:
  using Clock = std::chrono::steady_clock;

  static double mib(uint64_t bytes) { return double(bytes) / 1048576.0; }
  static double seconds_now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

  static uint64_t resident_bytes() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long long size = 0, resident = 0;
    const int got = std::fscanf(f, "%llu %llu", &size, &resident);
    std::fclose(f);
    return got == 2 ? resident * uint64_t(::sysconf(_SC_PAGESIZE)) : 0;
  }

  using Mallctl = int (*)(const char*, void*, size_t*, void*, size_t);

  // The allocator's bytes handed out now: jemalloc's when it is the
  // process's allocator (its figures refresh on a new epoch), else glibc's.
  static uint64_t bytes_in_use(Mallctl jemalloc_control) {
    if (jemalloc_control) {
      uint64_t epoch = 1;
      size_t allocated = 0, length = sizeof allocated;
      jemalloc_control("epoch", nullptr, nullptr, &epoch, sizeof epoch);
      if (jemalloc_control("stats.allocated", &allocated, &length, nullptr, 0) == 0) return allocated;
    }
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
  }

  void loop() {
    const auto jemalloc_control = reinterpret_cast<Mallctl>(::dlsym(RTLD_DEFAULT, "mallctl"));
    while (!done_.load()) {
      const uint64_t rss = resident_bytes();
      const uint64_t in_use = bytes_in_use(jemalloc_control);
      if (in_use > in_use_high_) in_use_high_ = in_use;
      if (in_use_trace_ && (in_use > last_in_use_ + (8u << 20) || in_use + (8u << 20) < last_in_use_)) {
        last_in_use_ = in_use;
        std::fprintf(stderr, "[in_use] %.3f s %7.1f MiB\n", seconds_now(), mib(in_use));
      }
      if (rss > peak_rss_) {
        peak_rss_ = rss;
        in_use_at_peak_ = in_use;
        if (trace_ && rss > last_traced_ + (16u << 20)) {
          last_traced_ = rss;
          const double t = seconds_now();
          std::fprintf(stderr, "[memory] %.3f s  resident %7.1f MiB  in use %7.1f MiB\n", t, mib(rss), mib(in_use));
        }
      }
      std::this_thread::sleep_for(std::chrono::microseconds(1500));
    }
  }

  const bool trace_, in_use_trace_;
  std::atomic<bool> done_{false};
  uint64_t last_in_use_ = 0, peak_rss_ = 0, in_use_at_peak_ = 0, in_use_high_ = 0, last_traced_ = 0;
  std::thread thread_;
};

}  // namespace zv::bench
