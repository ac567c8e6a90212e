/*
 * Waits on a detached thread and, if the process is still alive when the delay ends, writes the
 * stacks of its threads to stderr and ends it with status 3. A spawned gdb is tried first. If it
 * cannot start, fails or overruns its minute, the process signals its other threads one by one and
 * each prints its own frames. The handler and the asking loop share one atomic counter.
 */
#include "exit_watchdog.h"

#include <dirent.h>
#include <execinfo.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zv::testing_support {
namespace {

std::atomic<int> answered{0};

// Gives an empty string when the file cannot be opened or read, so a thread that has just ended
// still gets its report line.
std::string firstLine(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "re");
  if (!f) return {};
  char line[256] = {};
  const bool got = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  std::string text = got ? line : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::vector<long> threadIds() {
  std::vector<long> ids;
  if (DIR* dir = ::opendir("/proc/self/task")) {
    while (const dirent* e = ::readdir(dir))
      if (e->d_name[0] >= '0' && e->d_name[0] <= '9') ids.push_back(std::atol(e->d_name));
    ::closedir(dir);
  }
  return ids;
}

// gdb reads the symbol table, which a build without debug information still
// has; it is asked first and given a minute.
bool stacksFromDebugger() {
  ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  const std::string pid = std::to_string(::getpid());
  const char* argv[] = {"gdb", "-p", pid.c_str(), "-batch", "-nx", "-ex", "set pagination off",
                        "-ex", "thread apply all bt 40", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  pid_t child = 0;
  const int rc = ::posix_spawnp(&child, "gdb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  // A non-zero result means no child was started, for instance with no gdb on the path, so there
  // is nothing to wait for.
  if (rc != 0) return false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  // WNOHANG makes waitpid return 0 while gdb still runs, which lets the loop check the deadline
  // between polls.
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Without a debugger each thread prints its own frames (module and offset,
// for addr2line) from a signal it handles.
void stacksFromSignals() {
  static const bool installed = [] {
    void* warm[2];
    ::backtrace(warm, 2);  // loads the unwinder now, not in the handler
    struct sigaction sa {};
    sa.sa_handler = [](int) {
      void* frames[48];
      const int n = ::backtrace(frames, 48);
      ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
      // Counted only after the frames are written, so the asking loop does not move on to the next
      // thread before this stack is out.
      answered.fetch_add(1);
    };
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGRTMIN + 6, &sa, nullptr);
    return true;
  }();
  (void)installed;
  const long self = ::syscall(SYS_gettid);
  for (const long tid : threadIds()) {
    if (tid == self) continue;
    const std::string task = "/proc/self/task/" + std::to_string(tid) + "/";
    std::fprintf(stderr, "[exit watchdog] thread %ld (%s), waiting in %s:\n", tid, firstLine(task + "comm").c_str(),
                 firstLine(task + "wchan").c_str());
    // Read before the signal goes out: if it is 3, the wait ends once the handler makes it 4,
    // however fast that happens.
    const int before = answered.load();
    ::syscall(SYS_tgkill, ::getpid(), tid, SIGRTMIN + 6);
    // 200 rounds of 5 ms give the thread about one second.
    for (int i = 0; i < 200 && answered.load() == before; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (answered.load() == before) std::fprintf(stderr, "[exit watchdog] (it did not answer within 1 s)\n");
  }
}

}  // namespace

void armExitWatchdog(int seconds) {
  // A value of 0, or text atoi reads as 0, turns the watchdog off; an empty one keeps the
  // argument.
  if (const char* s = std::getenv("ZV_EXIT_WATCHDOG_SECONDS"); s && *s) seconds = std::atoi(s);
  if (seconds <= 0) return;
  std::thread([seconds] {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::fprintf(stderr,
                 "[exit watchdog] the program has not ended %d s after its last test; its %zu threads:\n",
                 seconds, threadIds().size());
    // Flushed before gdb starts, since it writes to the same descriptor.
    std::fflush(stderr);
    if (!stacksFromDebugger()) stacksFromSignals();
    std::fprintf(stderr, "[exit watchdog] ended with status 3: the program did not end after its tests\n");
    std::fflush(stderr);
    ::_exit(3);
  }).detach();
}

}  // namespace zv::testing_support
