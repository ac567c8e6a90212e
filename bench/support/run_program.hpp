// Runs an outside program with a fixed argument list (no shell, so no path
// is ever parsed as a command), its output and errors going to one file,
// and waits for it. An anchor's figures are read from that file.
#pragma once

#include <benchmark/benchmark.h>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace zv::bench {

struct ProgramRun {
  bool started = false;
  int exitCode = -1;  // -1 when it did not exit normally
  std::string output;
};

// `extraEnv` entries ("NAME=value") are added to this process's environment,
// replacing its own of the same names.
inline ProgramRun run_program(const std::vector<std::string>& argv, const std::string& outputFile,
                              const std::vector<std::string>& extraEnv = {}) {
  ProgramRun run;
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envStore(extraEnv);
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    bool replaced = false;
    for (const auto& x : extraEnv) replaced |= entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
    if (!replaced) envStore.push_back(entry);
  }
  std::vector<char*> env;
  for (auto& e : envStore) env.push_back(e.data());
  env.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return run;
  run.started = true;
  int status = 0;
  pid_t waited;
  while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  std::ifstream in(outputFile);
  std::stringstream text;
  text << in.rdbuf();
  run.output = text.str();
  return run;
}

// True when a numpy anchor's [run] gave figures to read; otherwise skips
// [state] saying why: numpy missing (the anchor exits 3) or the start of
// what the anchor wrote.
inline bool numpy_anchor_ran(benchmark::State& state, const ProgramRun& run) {
  if (run.exitCode == 3) {
    state.SkipWithError("skipped: anchor numpy is not installed for /usr/bin/python3");
    return false;
  }
  if (!run.started || run.exitCode != 0) {
    state.SkipWithError(("anchor failed: " + run.output.substr(0, 300)).c_str());
    return false;
  }
  return true;
}

}  // namespace zv::bench
