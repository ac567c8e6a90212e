// The longest stretch the interface thread went without turning its event
// loop while a scripted action ran: the freeze a user would feel. A timer
// ticks every few milliseconds; work done synchronously by the action itself
// counts too, since the first tick after it sees the whole stretch.
// Beside the wall-clock gap it keeps the most processor time the interface
// thread itself spent between two ticks: on a machine busy with other work
// the wall-clock gap also holds the time the thread waited for a processor,
// the busy time only the thread's own work (a decode, a file read, a paint).
// The held time lies between them: each gap less the time the thread sat
// ready without a processor (Linux's schedstat), so the thread's own work
// plus what it waited on itself (a lock, a disk, the display server).
// A long turn's busy time is judged at the machine's speed as it ends (see
// MachineSpeed).
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest/QTest>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "turn_until.h"

namespace zv::testing_support {

// The calling thread's processor time, in milliseconds.
inline double threadProcessorMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// How much slower than its best this machine runs a fixed piece of work
// now. On a virtual machine the thread's processor clock keeps running
// while the host gives the processor to others (the guest is told of no
// stolen time): here a fixed loop took from one to four times its best from
// one moment to the next, on a quiet guest. The factor is at most three, so
// a decode or a file read on the interface thread still shows.
class MachineSpeed {
 public:
  static constexpr double kMaxSlowdown = 3.0;

  // The best time of the work, measured once per process.
  static double bestMs() {
    static const double best = [] {
      double b = 1e9;
      for (int i = 0; i < 15; ++i) b = std::min(b, workMs());
      return b;
    }();
    return best;
  }
  static double slowdownNow() {
    const double now = std::min(workMs(), workMs());
    return std::clamp(now / bestMs(), 1.0, kMaxSlowdown);
  }

 private:
  // A few milliseconds at full speed: dependent reads over half a megabyte
  // with arithmetic, as an interface turn's layout and painting mix them.
  static double workMs() {
    static const std::vector<std::uint32_t> table = [] {
      std::vector<std::uint32_t> t(std::size_t(1) << 17);
      std::uint32_t x = 1;
      for (std::uint32_t& v : t) v = x = x * 1664525u + 1013904223u;
      return t;
    }();
    const double start = threadProcessorMs();
    std::uint32_t h = 0;
    const std::size_t mask = table.size() - 1;
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t i = 0; i < table.size(); ++i) h = h * 31 + table[(i * 7919 + h) & mask];
    }
    sink_ = h;
    return threadProcessorMs() - start;
  }
  static inline volatile std::uint32_t sink_ = 0;  // keeps the loop
};

class EventLoopGapMeter {
 public:
  explicit EventLoopGapMeter(int tickMs = 4) {
    timer_.setInterval(tickMs);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { tick(); });
  }
  ~EventLoopGapMeter() {
    if (schedFd_ >= 0) ::close(schedFd_);
  }

  void start() {
    MachineSpeed::bestMs();  // measured before the clocks start
    longestMs_ = 0;
    busiestMs_ = 0;
    heldMs_ = 0;
    clock_.start();
    lastMs_ = 0;
    lastCpuMs_ = threadCpuMs();
    lastWaitMs_ = runQueueWaitMs();
    timer_.start();
  }

  // Stops measuring; the longest gap in milliseconds since start().
  qint64 stop() {
    tick();
    timer_.stop();
    return longestMs_;
  }

  [[nodiscard]] qint64 longestGapMs() const { return longestMs_; }
  // The most processor time the interface thread spent between two turns.
  // A turn of at least kJudgedFromMs is counted at the machine's best speed,
  // measured as it ends.
  [[nodiscard]] qint64 busiestGapMs() const { return busiestMs_; }
  // The most any gap held the thread beyond its wait for a processor; the
  // whole gap where the kernel keeps no such count.
  [[nodiscard]] qint64 heldGapMs() const { return heldMs_; }

 private:
  static qint64 threadCpuMs() { return qint64(threadProcessorMs()); }
  void tick() {
    const qint64 now = clock_.elapsed();
    const qint64 gap = now - lastMs_;
    longestMs_ = std::max(longestMs_, gap);
    lastMs_ = now;
    qint64 cpu = threadCpuMs();
    const qint64 busy = cpu - lastCpuMs_;
    qint64 judged = busy;
    if (busy >= kJudgedFromMs) {
      const double slowdown = MachineSpeed::slowdownNow();
      judged = std::llround(double(busy) / slowdown);
      if (slowdown > 1.2) {
        std::fprintf(stderr, "[event loop] a turn of %lld ms ran at 1/%.2f of this machine's best speed: %lld ms\n",
                     static_cast<long long>(busy), slowdown, static_cast<long long>(judged));
      }
      // The measuring is the test's work, not a turn's.
      cpu = threadCpuMs();
      lastMs_ = clock_.elapsed();
    }
    busiestMs_ = std::max(busiestMs_, judged);
    const qint64 waited = runQueueWaitMs();
    const qint64 ready = waited >= 0 && lastWaitMs_ >= 0 ? waited - lastWaitMs_ : 0;
    heldMs_ = std::max(heldMs_, gap - ready);
    if (traceMs_ > 0 && (busy >= traceMs_ || gap >= traceMs_)) traceTurn(busy, gap, ready);
    lastWaitMs_ = waited;
    lastCpuMs_ = cpu;
  }
  static constexpr qint64 kJudgedFromMs = 20;

  // How long the thread has waited, ready, for a processor (Linux's
  // schedstat, read again at each tick); -1 where the kernel does not keep it.
  qint64 runQueueWaitMs() {
    if (schedFd_ < 0) schedFd_ = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    char text[96] = {};
    if (schedFd_ < 0 || ::pread(schedFd_, text, sizeof text - 1, 0) <= 0) return -1;
    unsigned long long onCpu = 0, waiting = 0;
    return std::sscanf(text, "%llu %llu", &onCpu, &waiting) == 2 ? qint64(waiting / 1000000) : -1;
  }

  // With ZV_GAP_TRACE_MS=N each turn of at least N ms, of the thread's own
  // work or of the wall clock, is printed with the monotonic time it ended
  // at, to be matched with a profiler's samples or the scheduler's events
  // (perf record -k CLOCK_MONOTONIC), and with the time the thread waited
  // for a processor, which tells a starved thread from a blocked one.
  static void traceTurn(qint64 busyMs, qint64 gapMs, qint64 runQueueMs) {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    std::fprintf(stderr,
                 "[event loop] busy turn %lld ms (gap %lld ms, %lld ms waiting for a processor) ended at %lld.%06ld\n",
                 static_cast<long long>(busyMs), static_cast<long long>(gapMs), static_cast<long long>(runQueueMs),
                 static_cast<long long>(t.tv_sec), t.tv_nsec / 1000);
  }
  static qint64 traceThresholdMs() {
    const char* value = std::getenv("ZV_GAP_TRACE_MS");
    return value ? std::atoll(value) : 0;
  }

  qint64 traceMs_ = traceThresholdMs();
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 lastMs_ = 0;
  qint64 longestMs_ = 0;
  qint64 lastCpuMs_ = 0;
  qint64 lastWaitMs_ = 0;
  int schedFd_ = -1;  // opened on the thread measured
  qint64 busiestMs_ = 0;
  qint64 heldMs_ = 0;
};

struct GapRun {
  qint64 longestGapMs = 0;
  qint64 busiestGapMs = 0;  // the interface thread's own work in a gap
  bool finished = false;  // [done] held before the time ran out
};

// Runs [action] on the interface thread, then turns the event loop until
// [done] holds or [timeoutMs] passes, and reports the longest gap seen.
inline GapRun measureEventLoopGap(const std::function<void()>& action, const std::function<bool()>& done,
                                  int timeoutMs = 20000) {
  EventLoopGapMeter meter;
  meter.start();
  QTest::qWait(1);
  action();
  GapRun run;
  run.finished = turnUntil(done, timeoutMs);
  run.longestGapMs = meter.stop();
  run.busiestGapMs = meter.busiestGapMs();
  return run;
}

}  // namespace zv::testing_support
