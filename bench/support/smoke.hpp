// The smoke run of a benchmark (ZV_BENCH_SMOKE=1, as CTest runs each one):
// small sizes and one repetition, so that a benchmark that no longer builds,
// fails or crashes fails the tests, in seconds. Its figures mean nothing and
// nothing is asserted on them. Read at registration, before main runs.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace zv::bench {

inline bool smoke() {
  static const bool on = [] {
    const char* v = std::getenv("ZV_BENCH_SMOKE");
    return v && *v && std::string_view(v) != "0";
  }();
  return on;
}

// `full` in a real run, `small` in the smoke run.
template <typename T>
T smoke_or(T full, T small) {
  return smoke() ? small : full;
}

// Iterations or repetitions: one in the smoke run.
inline int rounds(int n) { return smoke() ? 1 : n; }

// ->Apply(zv::bench::min_time<2000>): at least that many milliseconds of
// iterations, one iteration in the smoke run.
template <int Milliseconds>
void min_time(benchmark::internal::Benchmark* b) {
  if (smoke())
    b->Iterations(1);
  else
    b->MinTime(Milliseconds / 1000.0);
}

// ->Apply(zv::bench::once_in_smoke): one iteration in the smoke run; a real
// run leaves the count to the library, as without it.
inline void once_in_smoke(benchmark::internal::Benchmark* b) {
  if (smoke()) b->Iterations(1);
}

// An anchor's program: true when it can be run; otherwise the case is
// skipped, saying which program is missing and where it comes from.
inline bool have_anchor(benchmark::State& state, const std::string& program, const char* package) {
  if (access(program.c_str(), X_OK) == 0) return true;
  const std::string why = "skipped: anchor " + program + " is missing (package " + package + ", scripts/bench installs it)";
  std::printf("%s\n", why.c_str());
  state.SkipWithError(why.c_str());
  return false;
}

}  // namespace zv::bench
