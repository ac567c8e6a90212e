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
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest/QTest>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "turn_until.h"

namespace zv::testing_support {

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
  [[nodiscard]] qint64 busiestGapMs() const { return busiestMs_; }
  // The most any gap held the thread beyond its wait for a processor; the
  // whole gap where the kernel keeps no such count.
  [[nodiscard]] qint64 heldGapMs() const { return heldMs_; }

 private:
  static qint64 threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
  }
  void tick() {
    const qint64 now = clock_.elapsed();
    const qint64 gap = now - lastMs_;
    longestMs_ = std::max(longestMs_, gap);
    lastMs_ = now;
    const qint64 cpu = threadCpuMs();
    busiestMs_ = std::max(busiestMs_, cpu - lastCpuMs_);
    const qint64 waited = runQueueWaitMs();
    const qint64 ready = waited >= 0 && lastWaitMs_ >= 0 ? waited - lastWaitMs_ : 0;
    heldMs_ = std::max(heldMs_, gap - ready);
    if (traceMs_ > 0 && (cpu - lastCpuMs_ >= traceMs_ || gap >= traceMs_)) traceTurn(cpu - lastCpuMs_, gap, ready);
    lastWaitMs_ = waited;
    lastCpuMs_ = cpu;
  }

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
