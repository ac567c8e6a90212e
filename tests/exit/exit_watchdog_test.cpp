// The watchdog every test program arms after its tests: this program runs
// itself once held at exit and once not, and reads what each child said.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

// Exported (the program is linked with its symbols visible), so the stack
// names it whichever way the watchdog reads stacks.
extern "C" __attribute__((noinline, used)) void zvHoldExitForever() {
  for (;;) ::pause();
}

namespace {

constexpr const char* kProbe = "ZV_EXIT_WATCHDOG_PROBE";

// What a child printed to stderr and how it ended; status -1 when it had
// to be killed.
struct ChildRun {
  std::string err;
  int status = -1;
};

// [withDebugger] false: no gdb on the child's path, so each thread prints
// its own frames.
ChildRun runSelf(const char* probe, bool withDebugger = true) {
  int pipefd[2];
  if (::pipe(pipefd) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipefd[0]);
  std::string probeVar = std::string(kProbe) + "=" + probe;
  std::string seconds = "ZV_EXIT_WATCHDOG_SECONDS=1";
  std::vector<char*> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "ZV_EXIT_WATCHDOG", 16) != 0 && (withDebugger || std::strncmp(*e, "PATH=", 5) != 0))
      env.push_back(*e);
  std::string noPath = "PATH=/nonexistent";
  if (!withDebugger) env.push_back(noPath.data());
  env.push_back(probeVar.data());
  env.push_back(seconds.data());
  env.push_back(nullptr);
  std::string filter = "--gtest_filter=ExitWatchdogProbe.*";
  char self[] = "/proc/self/exe";
  char* argv[] = {self, filter.data(), nullptr};
  pid_t child = 0;
  const int rc = ::posix_spawn(&child, self, &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipefd[1]);
  ChildRun run;
  if (rc != 0) {
    ::close(pipefd[0]);
    return run;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  char buf[4096];
  for (;;) {
    pollfd p{pipefd[0], POLLIN, 0};
    if (::poll(&p, 1, 200) > 0) {
      const ssize_t n = ::read(pipefd[0], buf, sizeof buf);
      if (n <= 0) break;
      run.err.append(buf, size_t(n));
    }
    if (std::chrono::steady_clock::now() > until) {
      ::kill(child, SIGKILL);
      break;
    }
  }
  ::close(pipefd[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(ExitWatchdogProbe, RunsOnlyAsAChild) {
  const char* probe = std::getenv(kProbe);
  if (!probe) GTEST_SKIP() << "run by the watchdog's own test";
  if (std::strcmp(probe, "hold") == 0) std::atexit(zvHoldExitForever);
}

TEST(ExitWatchdog, AProgramHeldAfterItsTestsPrintsWhereAndFails) {
  for (const bool withDebugger : {true, false}) {
    SCOPED_TRACE(withDebugger ? "stacks from gdb where it is installed" : "stacks from the threads themselves");
    const ChildRun held = runSelf("hold", withDebugger);
    EXPECT_EQ(held.status, 3) << held.err;
    EXPECT_NE(held.err.find("has not ended 1 s after its last test"), std::string::npos) << held.err;
    EXPECT_NE(held.err.find("zvHoldExitForever"), std::string::npos) << held.err;
  }
}

TEST(ExitWatchdog, AProgramThatEndsIsLeftAlone) {
  const ChildRun ended = runSelf("end");
  EXPECT_EQ(ended.status, 0) << ended.err;
  EXPECT_EQ(ended.err.find("[exit watchdog]"), std::string::npos) << ended.err;
}

}  // namespace
