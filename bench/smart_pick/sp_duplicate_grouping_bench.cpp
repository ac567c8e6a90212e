// Duplicate grouping of a smart-pick run over 5,000 and 20,000 photo
// hashes (all pairs compared, groups formed, the kept photo chosen), beside
// a numpy all-pairs popcount of the same hashes run by /usr/bin/python3 as
// the anchor (its pair search alone is timed). Goal: ours <= 1.0x numpy.
// The hashes come in bursts of near-identical frames, as a shoot does.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "../support/reported_run.hpp"
#include "../support/run_program.hpp"
#include "../support/smoke.hpp"
#include "service/smart_pick/sp_duplicate_grouping.h"

namespace {

// Times the grouping in this process and a Python pair search in a child process, then prints the
// ratio of the two for each hash count. Both sides call generate with the same count, and its
// fixed seed gives them identical hashes; the Python side gets them through a binary file and
// answers with key and value pairs on its output. main joins the two by benchmark name, so
// registrations and lookup strings have to stay in step.
const int kFew = zv::bench::smoke_or(5000, 300);
const int kMany = zv::bench::smoke_or(20000, 600);
// Both sides are given this limit, so they search for the same pairs.
constexpr int kMaxDistance = 6;

// Every fourth photo draws a new base hash, and each frame flips up to four random bits of that
// base, not of the frame before. Two frames of a burst thus differ by at most 8 bits: flips of 4
// and 3 different bits lie 7 apart, over the limit of 6, while 2 and 3 lie within it. A bit drawn
// twice flips back. An added or removed draw changes all the hashes after it.
QList<zv::SpDupAnalyzed> generate(int n) {
  std::mt19937_64 rng(20261228);
  QList<zv::SpDupAnalyzed> out;
  out.reserve(n);
  quint64 burst = 0;
  for (int i = 0; i < n; ++i) {
    if (i % 4 == 0) burst = rng();
    quint64 h = burst;
    for (int flips = int(rng() % 5); flips > 0; --flips) h ^= 1ULL << (rng() % 64);
    zv::SpDupAnalyzed a;
    a.imageId = i + 1;
    a.hash = h;
    a.blur = rng() % 7 == 0;
    out.append(a);
  }
  return out;
}

void BM_DuplicateGrouping(benchmark::State& state) {
  const QList<zv::SpDupAnalyzed> analysed = generate(int(state.range(0)));
  qint64 marked = 0;
  for (auto _ : state) {
    const auto flags = zv::spDuplicateFlags(kMaxDistance, analysed);
    // Reset each round, so the counter holds one round's count and not the sum of all rounds.
    marked = 0;
    for (const auto& f : flags) marked += f.second;
    benchmark::DoNotOptimize(marked);
  }
  state.counters["marked"] = double(marked);
}
BENCHMARK(BM_DuplicateGrouping)->Arg(kFew)->Arg(kMany)->Unit(benchmark::kMillisecond)
    ->Iterations(zv::bench::rounds(3))->UseRealTime();

void BM_NumpyHammingPairs(benchmark::State& state) {
  const std::string python = "/usr/bin/python3";
  if (!zv::bench::have_anchor(state, python, "python3-numpy")) return;
  const int n = int(state.range(0));
  const QList<zv::SpDupAnalyzed> analysed = generate(n);
  const std::string dir = std::string(ZV_TEST_TMP_DIR) + "/smart_pick";
  std::filesystem::create_directories(dir);
  const std::string hashes = dir + "/hashes_" + std::to_string(n) + ".u64";
  {
    // The block closes the stream, so all the bytes are on file before Python opens it. Each hash
    // takes 8 bytes in the machine's own byte order: 5,000 hashes make 40,000 bytes.
    std::ofstream out(hashes, std::ios::binary);
    for (const auto& a : analysed) out.write(reinterpret_cast<const char*>(&a.hash), 8);
  }
  const std::vector<std::string> argv = {python, ZV_SOURCE_DIR "/bench/smart_pick/hamming_pairs_anchor.py", hashes,
                                         std::to_string(n), std::to_string(kMaxDistance),
                                         std::to_string(zv::bench::rounds(3))};
  double seconds = 0, marked = 0, pairs = 0;
  int timed = 0;
  for (auto _ : state) {
    const zv::bench::ProgramRun run = zv::bench::run_program(argv, hashes + ".out");
    if (!zv::bench::numpy_anchor_ran(state, run)) return;
    std::istringstream lines(run.output);
    // Reads word and number in turn. Keys not named here are passed over with their number, and a
    // value that is no number ends the loop.
    for (std::string key; lines >> key;) {
      double v = 0;
      lines >> v;
      if (key == "pairs_s") {
        // Keeps the shortest time: 0.50, 0.40 and 0.45 give 0.40. The first value is taken as it
        // is, since the minimum with the initial 0 would stay 0.
        seconds = timed == 0 ? v : std::min(seconds, v);
        ++timed;
      } else if (key == "marked") {
        marked = v;
      } else if (key == "pairs") {
        pairs = v;
      }
    }
  }
  std::filesystem::remove(hashes);
  std::filesystem::remove(hashes + ".out");
  if (timed == 0) {
    state.SkipWithError("anchor printed no time");
    return;
  }
  state.counters["pairs_s"] = seconds;
  state.counters["marked"] = marked;
  state.counters["pairs"] = pairs;
}
// One iteration is enough because the script is told its number of rounds. This benchmark's own
// wall time includes starting Python, so the comparison uses the pairs_s counter instead.
BENCHMARK(BM_NumpyHammingPairs)->Arg(kFew)->Arg(kMany)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return zv::bench::run_reported(argc, argv, [&](const zv::bench::RatioReporter& reporter) {
    for (int n : {kFew, kMany}) {
      const std::string arg = "/" + std::to_string(n);
      // The library appends the iteration count and real_time to the name, as in
      // BM_DuplicateGrouping/5000/iterations:3/real_time, so a change to the registration's
      // Iterations or UseRealTime must be repeated here.
      const zv::bench::RunFigures* ours = reporter.find("BM_DuplicateGrouping" + arg + "/iterations:" +
                                                        std::to_string(zv::bench::rounds(3)) + "/real_time");
      const double numpy_s = reporter.counter("BM_NumpyHammingPairs" + arg + "/iterations:1/real_time", "pairs_s");
      // A side that was filtered out or skipped gives NAN instead of a division by zero. With both
      // present, 0.2 s against 0.4 s gives 0.5, within the goal of 1.0.
      const double ratio = ours && numpy_s > 0 ? ours->realSeconds / numpy_s : NAN;
      const std::string what = std::to_string(n) + " hashes: grouping / numpy all-pairs popcount";
      zv::bench::print_goal(what.c_str(), ratio, 1.0);
      // Printed side by side for the reader; the two counts are not compared and do not affect the
      // goal.
      std::printf("marked: ours %.0f, numpy groups %.0f\n",
                  reporter.counter("BM_DuplicateGrouping" + arg + "/iterations:" + std::to_string(zv::bench::rounds(3)) +
                                       "/real_time",
                                   "marked"),
                  reporter.counter("BM_NumpyHammingPairs" + arg + "/iterations:1/real_time", "marked"));
    }
  });
}
