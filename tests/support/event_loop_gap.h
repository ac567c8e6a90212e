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
// Neither is scaled by the machine's speed: a turn that took long took long
// for the user too. A traced turn also says how much processor time the
// host of a virtual machine took from all its processors meanwhile, which
// some guests count into the thread's own time.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest/QTest>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "turn_until.h"

namespace zv::testing_support {

// The calling thread's processor time, in milliseconds.
inline double threadProcessorMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

class EventLoopGapMeter {
 public:
  explicit EventLoopGapMeter(int tickMs = 4) {
    timer_.setInterval(tickMs);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { tick(); });
  }
  ~EventLoopGapMeter() {
    if (schedFd_ >= 0) ::close(schedFd_);
    if (statFd_ >= 0) ::close(statFd_);
  }

  void start() {
    longestMs_ = 0;
    busiestMs_ = 0;
    heldMs_ = 0;
    clock_.start();
    lastMs_ = 0;
    lastCpuMs_ = threadCpuMs();
    lastWaitMs_ = runQueueWaitMs();
    lastStolenMs_ = hostStolenMs();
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
  // The busiest turn and the longest gap as the trace prints them: what a
  // failed step shows of its worst moment.
  [[nodiscard]] std::string worstTurns() const { return busiestTrace_ + longestTrace_; }
  // The most any gap held the thread beyond its wait for a processor; the
  // whole gap where the kernel keeps no such count.
  [[nodiscard]] qint64 heldGapMs() const { return heldMs_; }

 private:
  static qint64 threadCpuMs() { return qint64(threadProcessorMs()); }
  void tick() {
    const qint64 now = clock_.elapsed();
    const qint64 gap = now - lastMs_;
    lastMs_ = now;
    const qint64 cpu = threadCpuMs();
    const qint64 busy = cpu - lastCpuMs_;
    const qint64 waited = runQueueWaitMs();
    const qint64 ready = waited >= 0 && lastWaitMs_ >= 0 ? waited - lastWaitMs_ : 0;
    const qint64 stolenNow = hostStolenMs();
    const qint64 stolen = stolenNow >= 0 && lastStolenMs_ >= 0 ? stolenNow - lastStolenMs_ : -1;
    lastStolenMs_ = stolenNow;
    if (busy > busiestMs_) busiestTrace_ = turnText("busiest", busy, gap, ready, stolen);
    if (gap > longestMs_) longestTrace_ = turnText("longest", busy, gap, ready, stolen);
    longestMs_ = std::max(longestMs_, gap);
    busiestMs_ = std::max(busiestMs_, busy);
    heldMs_ = std::max(heldMs_, gap - ready);
    if (traceMs_ > 0 && (busy >= traceMs_ || gap >= traceMs_))
      std::fputs(turnText("busy", busy, gap, ready, stolen).c_str(), stderr);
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

  // The processor time a hypervisor has taken from this machine, summed over
  // its processors (the steal column of /proc/stat); -1 where none is kept.
  qint64 hostStolenMs() {
    if (statFd_ < 0) statFd_ = ::open("/proc/stat", O_RDONLY | O_CLOEXEC);
    char text[256] = {};
    if (statFd_ < 0 || ::pread(statFd_, text, sizeof text - 1, 0) <= 0) return -1;
    unsigned long long v[8] = {};
    if (std::sscanf(text, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                    &v[6], &v[7]) != 8)
      return -1;
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    return ticksPerSecond > 0 ? qint64(v[7] * 1000 / static_cast<unsigned long long>(ticksPerSecond)) : -1;
  }

  // With ZV_GAP_TRACE_MS=N each turn of at least N ms, of the thread's own
  // work or of the wall clock, is printed with the monotonic time it ended
  // at, to be matched with a profiler's samples or the scheduler's events
  // (perf record -k CLOCK_MONOTONIC), and with the time the thread waited
  // for a processor, which tells a starved thread from a blocked one.
  static std::string turnText(const char* what, qint64 busyMs, qint64 gapMs, qint64 runQueueMs, qint64 stolenMs) {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    char stolen[64] = "no count of the host's share";
    if (stolenMs >= 0) std::snprintf(stolen, sizeof stolen, "%lld ms taken by the host", static_cast<long long>(stolenMs));
    char line[260];
    std::snprintf(line, sizeof line,
                  "[event loop] %s turn %lld ms (gap %lld ms, %lld ms waiting for a processor, %s) ended at %lld.%06ld\n",
                  what, static_cast<long long>(busyMs), static_cast<long long>(gapMs),
                  static_cast<long long>(runQueueMs), stolen, static_cast<long long>(t.tv_sec), t.tv_nsec / 1000);
    return line;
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
  int statFd_ = -1;
  qint64 lastStolenMs_ = -1;
  qint64 busiestMs_ = 0;
  qint64 heldMs_ = 0;
  std::string busiestTrace_, longestTrace_;
};

struct GapRun {
  qint64 longestGapMs = 0;
  qint64 busiestGapMs = 0;  // the interface thread's own work in a gap
  bool finished = false;  // [done] held before the time ran out
  std::string worstTurns;  // the trace of its busiest turn and longest gap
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
  run.worstTurns = meter.worstTurns();
  return run;
}

}  // namespace zv::testing_support
