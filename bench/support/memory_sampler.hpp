#pragma once

// What the resident memory was made of at its highest point during a step:
// a thread samples the resident size and the allocator's own count of the
// bytes handed out (mallinfo2) every millisecond or two. A peak far above
// the bytes in use is memory the allocator kept after it was freed; a peak
// close to them is memory the step really held at once.
// ZV_BENCH_MEMORY_TRACE=1 prints every new high to stderr with its time,
// ZV_BENCH_IN_USE_TRACE=1 every move of the bytes in use by 8 MiB or more
// (steady-clock seconds, to set beside the engine's own log lines).

#include <benchmark/benchmark.h>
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
    state.counters[p + "sampled_peak_MiB"] = mib(peak_rss_);
    state.counters[p + "in_use_at_peak_MiB"] = mib(in_use_at_peak_);
    state.counters[p + "in_use_high_MiB"] = mib(in_use_high_);
  }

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

  void loop() {
    while (!done_.load()) {
      const uint64_t rss = resident_bytes();
      const struct mallinfo2 info = ::mallinfo2();
      const uint64_t in_use = info.uordblks + info.hblkhd;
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
          std::fprintf(stderr, "[memory] %.3f s  resident %7.1f MiB  in use %7.1f MiB  (mapped %7.1f)\n", t,
                       mib(rss), mib(in_use), mib(info.hblkhd));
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
