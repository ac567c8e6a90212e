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
// host of a virtual machine took from all its processors meanwhile, and how
// much went to interrupts, which some kernels count into the thread's own
// time; and the thread's page faults in the turn, since a guest whose
// memory the host backs lazily charges a first touch to the toucher. The
// thread's time is split into its own code and the kernel's on its behalf,
// beside the times the machine stalled an allocation to reclaim or compact
// memory: a kernel share that large is the memory, not the program.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest/QTest>

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "turn_until.h"

namespace zv::testing_support {

// The calling thread's processor time, in milliseconds.
inline double threadProcessorMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}


// The calling thread's page faults so far (served from memory, and read
// from disk) and its processor time spent in the kernel on its behalf
// (faults, system calls, reclaim) in milliseconds, -1 where unknown: one
// read of the kernel's count.
struct ThreadUsage {
  long minor = 0;
  long fromDisk = 0;
  qint64 kernelMs = -1;
};
inline ThreadUsage threadUsage() {
  rusage usage{};
  if (::getrusage(RUSAGE_THREAD, &usage) != 0) return {};
  return {usage.ru_minflt, usage.ru_majflt, qint64(usage.ru_stime.tv_sec) * 1000 + usage.ru_stime.tv_usec / 1000};
}

// How often the machine so far held an allocation to reclaim memory, and to
// compact it (/proc/vmstat, summed over its zones); -1 where not kept.
struct MemoryStalls {
  qint64 reclaims = -1;
  qint64 compactions = -1;
};
inline MemoryStalls memoryStallsIn(const char* vmstat) {
  MemoryStalls stalls;
  for (const char* line = vmstat; line && *line;) {
    const char* end = std::strchr(line, '\n');
    unsigned long long value = 0;
    char name[64] = {};
    if (std::sscanf(line, "%63s %llu", name, &value) == 2) {
      if (std::strncmp(name, "allocstall_", 11) == 0) stalls.reclaims = std::max<qint64>(stalls.reclaims, 0) + qint64(value);
      if (std::strcmp(name, "compact_stall") == 0) stalls.compactions = qint64(value);
    }
    line = end ? end + 1 : nullptr;
  }
  return stalls;
}

// How long a thread has waited, ready, for a processor, in ms, from its
// schedstat (Linux); -1 where the kernel does not keep it.
inline qint64 runQueueWaitMsIn(const char* schedstat) {
  unsigned long long onCpu = 0, waiting = 0;
  return std::sscanf(schedstat, "%llu %llu", &onCpu, &waiting) == 2 ? qint64(waiting / 1000000) : -1;
}

// When the sampled thread last entered and left its sample's handler.
inline std::atomic<qint64> sampleAnsweredNs{0}, sampleDoneNs{0};

// A turn of this much of the interface thread's own work fails a walk.
inline constexpr qint64 kFreezeBusyMs = 100;

// A watcher thread prints, while the interface thread has not ticked for
// N ms, what it is doing every N ms: its kernel stack and wait channel
// (what it blocks on: a futex, the memory map's lock, a socket) and its own
// call stack, taken by a signal it handles. With [busyOnly] it looks only
// while the thread has worked N ms of its own since its tick, so a thread
// starved of a processor on a loaded machine prints nothing, and at most a
// few samples a stall: a turn that fails a walk names its work at once.
// Each sample also says how long the thread took to answer its signal, how
// much of that it waited for a processor and how much the kernel worked for
// it (a long system call or fault answers when it ends): a thread running
// its own code answers at once, so a long answer with neither is a
// processor the host of a virtual machine held, which the guest counts as
// the thread's own time.
class StalledThreadSampler {
 public:
  explicit StalledThreadSampler(qint64 afterMs, bool busyOnly = false)
      : afterMs_(afterMs), busyOnly_(busyOnly), tid_(pid_t(::syscall(SYS_gettid))) {
    if (::pthread_getcpuclockid(::pthread_self(), &threadClock_) != 0) busyOnly_ = false;
    static const bool installed = [] {
      void* warm[2];
      ::backtrace(warm, 2);  // loads the unwinder now, not in the handler
      struct sigaction sa {};
      sa.sa_handler = [](int) {
        sampleAnsweredNs = nowNs();
        void* frames[64];
        const int n = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
        sampleDoneNs = nowNs();
      };
      sa.sa_flags = SA_RESTART;
      ::sigaction(SIGRTMIN + 5, &sa, nullptr);
      return true;
    }();
    (void)installed;
    lastTickNs_ = nowNs();
    lastTickCpuNs_ = cpuNs();
    watcher_ = std::thread([this] { watch(); });
  }
  ~StalledThreadSampler() {
    stop_ = true;
    watcher_.join();
  }
  void ticked() {
    lastTickCpuNs_ = cpuNs();
    lastTickNs_ = nowNs();
  }

 private:
  static qint64 nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
  }
  // The watched thread's processor time, readable from the watcher.
  qint64 cpuNs() const {
    timespec t{};
    if (clock_gettime(threadClock_, &t) != 0) return 0;
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
  }
  static std::string slurp(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return "(unreadable)\n";
    std::string text(8192, '\0');
    const ssize_t n = ::read(fd, text.data(), text.size() - 1);
    ::close(fd);
    text.resize(n > 0 ? size_t(n) : 0);
    return text;
  }
  // The thread's state letter: R running or ready, S asleep, D in the
  // kernel unwakeable.
  static char stateIn(const std::string& stat) {
    const size_t name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() ? stat[name + 2] : '?';
  }
  // The kernel's time for the thread so far (its stat's stime), in ms.
  static qint64 kernelMsIn(const std::string& stat) {
    const size_t name = stat.rfind(')');
    if (name == std::string::npos) return -1;
    unsigned long long utime = 0, stime = 0;
    // After the name: state, then ten numbers before utime and stime.
    if (std::sscanf(stat.c_str() + name + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
      return -1;
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    return ticksPerSecond > 0 ? qint64(stime * 1000 / static_cast<unsigned long long>(ticksPerSecond)) : -1;
  }
  // Signals the thread for its stack and waits for it to be printed.
  void sample(const std::string& task) {
    const qint64 readyBefore = runQueueWaitMsIn(slurp(task + "schedstat").c_str());
    const qint64 kernelBefore = kernelMsIn(slurp(task + "stat"));
    const qint64 sent = nowNs();
    ::syscall(SYS_tgkill, ::getpid(), tid_, SIGRTMIN + 5);
    while (sampleDoneNs < sent && nowNs() - sent < kAnswerWaitNs)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const qint64 ready = runQueueWaitMsIn(slurp(task + "schedstat").c_str());
    const qint64 kernel = kernelMsIn(slurp(task + "stat"));
    const qint64 waited = readyBefore >= 0 && ready >= 0 ? ready - readyBefore : -1;
    const qint64 inKernel = kernelBefore >= 0 && kernel >= 0 ? kernel - kernelBefore : -1;
    if (sampleDoneNs < sent)
      std::fprintf(stderr, "[stall] the thread did not answer within %lld ms",
                   static_cast<long long>(kAnswerWaitNs / 1000000));
    else
      std::fprintf(stderr, "[stall] the thread answered after %lld ms",
                   static_cast<long long>((sampleAnsweredNs - sent) / 1000000));
    std::fprintf(stderr, " (%lld ms of it waiting for a processor, about %lld ms of the kernel's work for it)\n",
                 static_cast<long long>(waited), static_cast<long long>(inKernel));
  }
  void watch() {
    const std::string task = "/proc/self/task/" + std::to_string(tid_) + "/";
    qint64 sampledAt = 0;
    int samplesOfStall = 0;
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::max<qint64>(1, afterMs_ / 4)));
      const qint64 now = nowNs(), last = lastTickNs_;
      const qint64 stalledMs = (now - last) / 1000000;
      const qint64 workedMs = (cpuNs() - lastTickCpuNs_) / 1000000;
      if (stalledMs < afterMs_ || (busyOnly_ && workedMs < afterMs_)) continue;
      if (sampledAt == last && (now - sampledNs_) / 1000000 < afterMs_) continue;
      if (sampledAt != last) samplesOfStall = 0;
      if (busyOnly_ && ++samplesOfStall > kBusySamplesPerStall) continue;
      sampledAt = last;
      sampledNs_ = now;
      std::fprintf(stderr,
                   "[stall] interface thread %d without a tick for %lld ms (%lld ms of its own work) at %lld.%06lld; "
                   "state %c, wchan %s\n%s",
                   int(tid_), static_cast<long long>(stalledMs), static_cast<long long>(workedMs),
                   static_cast<long long>(now / 1000000000), static_cast<long long>(now % 1000000000 / 1000),
                   stateIn(slurp(task + "stat")), slurp(task + "wchan").c_str(), slurp(task + "stack").c_str());
      sample(task);
    }
  }

  static constexpr int kBusySamplesPerStall = 8;
  static constexpr qint64 kAnswerWaitNs = 5000000000;
  qint64 afterMs_;
  bool busyOnly_;
  pid_t tid_;
  clockid_t threadClock_{};
  std::atomic<qint64> lastTickNs_{0};
  std::atomic<qint64> lastTickCpuNs_{0};
  qint64 sampledNs_ = 0;
  std::atomic<bool> stop_{false};
  std::thread watcher_;
};

// The worst turns of one or more timed stretches: the busiest (the thread's
// own work) and the longest wall-clock gap, each with its trace line (the
// thread's own, kernel and waiting time), kept from whichever stretch had it.
struct WorstTurns {
  qint64 busiestMs = 0;
  qint64 longestMs = 0;
  std::string busiestTrace, longestTrace;

  void add(const WorstTurns& other) {
    if (other.busiestMs > busiestMs || (other.busiestMs == busiestMs && busiestTrace.empty())) {
      busiestMs = other.busiestMs;
      busiestTrace = other.busiestTrace;
    }
    if (other.longestMs > longestMs || (other.longestMs == longestMs && longestTrace.empty())) {
      longestMs = other.longestMs;
      longestTrace = other.longestTrace;
    }
  }
  [[nodiscard]] std::string trace() const { return busiestTrace + longestTrace; }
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
    if (statFd_ >= 0) ::close(statFd_);
    if (vmstatFd_ >= 0) ::close(vmstatFd_);
  }

  void start() {
    longestMs_ = 0;
    busiestMs_ = 0;
    heldMs_ = 0;
    busiestTrace_.clear();
    longestTrace_.clear();
    clock_.start();
    lastMs_ = 0;
    lastCpuMs_ = threadCpuMs();
    lastWaitMs_ = runQueueWaitMs();
    lastMachine_ = machineTimes();
    const ThreadUsage usage = threadUsage();
    lastFaults_ = usage.minor + usage.fromDisk;
    lastKernelMs_ = usage.kernelMs;
    lastStalls_ = memoryStalls();
    // ZV_GAP_STACK_MS=N samples every stall of N ms; ZV_GAP_SAMPLE_FREEZES
    // (the walks') only a turn whose own work fails a walk.
    if (const char* every = std::getenv("ZV_GAP_STACK_MS"); every && std::atoll(every) > 0)
      sampler_ = std::make_unique<StalledThreadSampler>(std::atoll(every));
    else if (qEnvironmentVariableIsSet("ZV_GAP_SAMPLE_FREEZES"))
      sampler_ = std::make_unique<StalledThreadSampler>(kFreezeBusyMs, true);
    timer_.start();
  }

  // Stops measuring; the longest gap in milliseconds since start().
  qint64 stop() {
    tick();
    timer_.stop();
    sampler_.reset();
    return longestMs_;
  }

  [[nodiscard]] qint64 longestGapMs() const { return longestMs_; }
  // The most processor time the interface thread spent between two turns.
  [[nodiscard]] qint64 busiestGapMs() const { return busiestMs_; }
  // The busiest turn and the longest gap with their traces: what a failed
  // step shows of its worst moment.
  [[nodiscard]] WorstTurns worstTurns() const { return {busiestMs_, longestMs_, busiestTrace_, longestTrace_}; }
  // The most any gap held the thread beyond its wait for a processor; the
  // whole gap where the kernel keeps no such count.
  [[nodiscard]] qint64 heldGapMs() const { return heldMs_; }

 private:
  static qint64 threadCpuMs() { return qint64(threadProcessorMs()); }
  void tick() {
    if (sampler_) sampler_->ticked();
    const qint64 now = clock_.elapsed();
    const qint64 gap = now - lastMs_;
    lastMs_ = now;
    const qint64 cpu = threadCpuMs();
    const qint64 busy = cpu - lastCpuMs_;
    const qint64 waited = runQueueWaitMs();
    const qint64 ready = waited >= 0 && lastWaitMs_ >= 0 ? waited - lastWaitMs_ : 0;
    const MachineTimes machineNow = machineTimes();
    const ThreadUsage usage = threadUsage();
    const qint64 kernelNow = usage.kernelMs;
    const MemoryStalls stallsNow = memoryStalls();
    const TurnCosts costs{ready,
                          since(machineNow.stolenMs, lastMachine_.stolenMs),
                          since(machineNow.interruptMs, lastMachine_.interruptMs),
                          usage.minor + usage.fromDisk - lastFaults_,
                          since(kernelNow, lastKernelMs_),
                          since(stallsNow.reclaims, lastStalls_.reclaims),
                          since(stallsNow.compactions, lastStalls_.compactions)};
    lastMachine_ = machineNow;
    lastKernelMs_ = kernelNow;
    lastStalls_ = stallsNow;
    lastFaults_ += costs.faults;
    if (busy > busiestMs_) busiestTrace_ = turnText("busiest", busy, gap, costs);
    if (gap > longestMs_) longestTrace_ = turnText("longest", busy, gap, costs);
    longestMs_ = std::max(longestMs_, gap);
    busiestMs_ = std::max(busiestMs_, busy);
    heldMs_ = std::max(heldMs_, gap - ready);
    if (traceMs_ > 0 && (busy >= traceMs_ || gap >= traceMs_))
      std::fputs(turnText("busy", busy, gap, costs).c_str(), stderr);
    lastWaitMs_ = waited;
    lastCpuMs_ = cpu;
  }

  // How long the thread has waited, ready, for a processor (Linux's
  // schedstat, read again at each tick); -1 where the kernel does not keep it.
  qint64 runQueueWaitMs() {
    if (schedFd_ < 0) schedFd_ = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    char text[96] = {};
    if (schedFd_ < 0 || ::pread(schedFd_, text, sizeof text - 1, 0) <= 0) return -1;
    return runQueueWaitMsIn(text);
  }

  // Summed over the machine's processors (/proc/stat): the time a
  // hypervisor took from them (steal) and the time interrupts took (irq and
  // softirq); -1 where none is kept.
  struct MachineTimes {
    qint64 stolenMs = -1;
    qint64 interruptMs = -1;
  };
  MachineTimes machineTimes() {
    if (statFd_ < 0) statFd_ = ::open("/proc/stat", O_RDONLY | O_CLOEXEC);
    char text[256] = {};
    if (statFd_ < 0 || ::pread(statFd_, text, sizeof text - 1, 0) <= 0) return {};
    unsigned long long v[8] = {};
    if (std::sscanf(text, "cpu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                    &v[6], &v[7]) != 8)
      return {};
    static const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0) return {};
    const auto ms = [](unsigned long long ticks) { return qint64(ticks * 1000 / static_cast<unsigned long long>(ticksPerSecond)); };
    return {ms(v[7]), ms(v[5] + v[6])};
  }
  MemoryStalls memoryStalls() {
    if (vmstatFd_ < 0) vmstatFd_ = ::open("/proc/vmstat", O_RDONLY | O_CLOEXEC);
    char text[8192] = {};
    if (vmstatFd_ < 0 || ::pread(vmstatFd_, text, sizeof text - 1, 0) <= 0) return {};
    return memoryStallsIn(text);
  }
  static qint64 since(qint64 now, qint64 before) { return now >= 0 && before >= 0 ? now - before : -1; }

  // With ZV_GAP_TRACE_MS=N each turn of at least N ms, of the thread's own
  // work or of the wall clock, is printed with the monotonic time it ended
  // at, to be matched with a profiler's samples or the scheduler's events
  // (perf record -k CLOCK_MONOTONIC), and with the time the thread waited
  // for a processor, which tells a starved thread from a blocked one.
  // What else a turn cost beside the thread's own work.
  struct TurnCosts {
    qint64 runQueueMs = 0;
    qint64 stolenMs = -1;
    qint64 interruptMs = -1;
    long faults = 0;
    qint64 kernelMs = -1;
    qint64 reclaims = -1;
    qint64 compactions = -1;
  };
  static std::string turnText(const char* what, qint64 busyMs, qint64 gapMs, const TurnCosts& costs) {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    char stolen[64] = "no count of the host's share";
    if (costs.stolenMs >= 0)
      std::snprintf(stolen, sizeof stolen, "%lld ms taken by the host", static_cast<long long>(costs.stolenMs));
    char interrupts[64] = "no count of interrupts";
    if (costs.interruptMs >= 0)
      std::snprintf(interrupts, sizeof interrupts, "%lld ms of interrupts", static_cast<long long>(costs.interruptMs));
    char kernel[48] = "no count of the kernel's share";
    if (costs.kernelMs >= 0)
      std::snprintf(kernel, sizeof kernel, "%lld ms of it in the kernel", static_cast<long long>(costs.kernelMs));
    char memory[96] = "no count of the machine's memory stalls";
    if (costs.reclaims >= 0 && costs.compactions >= 0)
      std::snprintf(memory, sizeof memory, "%lld reclaim and %lld compaction stalls on the machine",
                    static_cast<long long>(costs.reclaims), static_cast<long long>(costs.compactions));
    char line[512];
    std::snprintf(line, sizeof line,
                  "[event loop] %s turn %lld ms (%s; gap %lld ms, %lld ms waiting for a processor, %s, %s on every "
                  "processor, %ld page faults of the thread, %s) ended at %lld.%06ld\n",
                  what, static_cast<long long>(busyMs), kernel, static_cast<long long>(gapMs),
                  static_cast<long long>(costs.runQueueMs), stolen, interrupts, costs.faults, memory,
                  static_cast<long long>(t.tv_sec), t.tv_nsec / 1000);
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
  int vmstatFd_ = -1;
  MachineTimes lastMachine_;
  long lastFaults_ = 0;
  qint64 lastKernelMs_ = -1;
  MemoryStalls lastStalls_;
  qint64 busiestMs_ = 0;
  qint64 heldMs_ = 0;
  std::string busiestTrace_, longestTrace_;
  std::unique_ptr<StalledThreadSampler> sampler_;
};

struct GapRun {
  qint64 longestGapMs = 0;
  qint64 busiestGapMs = 0;  // the interface thread's own work in a gap
  bool finished = false;  // [done] held before the time ran out
  WorstTurns worst;  // its busiest turn and longest gap with their traces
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
  run.worst = meter.worstTurns();
  return run;
}

}  // namespace zv::testing_support
