// Keeps the figures of every run so that a benchmark can print, once all
// have run, its time over its anchor's measured in the same process: the
// machine is shared, so only ratios taken within one run compare.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zv::bench {

struct RunFigures {
  double realSeconds = 0, cpuSeconds = 0;  // per iteration
  std::map<std::string, double> counters;
};

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // With an aggregate named ("min", "median"), only that aggregate of a
  // benchmark's repetitions is kept; without one, only plain runs.
  explicit RatioReporter(std::string aggregate = {}) : aggregate_(std::move(aggregate)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const bool wanted = aggregate_.empty() ? r.run_type == Run::RT_Iteration
                                             : r.run_type == Run::RT_Aggregate && r.aggregate_name == aggregate_;
      if (!wanted) continue;
      const double perSecond = benchmark::GetTimeUnitMultiplier(r.time_unit);
      RunFigures f{r.GetAdjustedRealTime() / perSecond, r.GetAdjustedCPUTime() / perSecond, {}};
      for (const auto& [name, counter] : r.counters) f.counters[name] = counter.value;
      runs_[r.run_name.str()] = std::move(f);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The run whose name is `name` or starts with `name/`; null when it did not
  // run or failed.
  const RunFigures* find(const std::string& name) const {
    for (const auto& [full, f] : runs_)
      if (full == name || (full.size() > name.size() && full.compare(0, name.size(), name) == 0 &&
                           full[name.size()] == '/'))
        return &f;
    return nullptr;
  }

  // Real time of `ours` over that of `anchor`; NaN when either is missing.
  double realRatio(const std::string& ours, const std::string& anchor) const {
    const RunFigures *a = find(ours), *b = find(anchor);
    return a && b && b->realSeconds > 0 ? a->realSeconds / b->realSeconds : NAN;
  }
  double cpuRatio(const std::string& ours, const std::string& anchor) const {
    const RunFigures *a = find(ours), *b = find(anchor);
    return a && b && b->cpuSeconds > 0 ? a->cpuSeconds / b->cpuSeconds : NAN;
  }
  // A counter of one run over a counter of another (or the same) run.
  double counterRatio(const std::string& ours, const std::string& oursCounter, const std::string& anchor,
                      const std::string& anchorCounter) const {
    const double a = counter(ours, oursCounter), b = counter(anchor, anchorCounter);
    return b > 0 ? a / b : NAN;
  }
  const std::map<std::string, RunFigures>& runs() const { return runs_; }
  double counter(const std::string& run, const std::string& name) const {
    const RunFigures* f = find(run);
    if (!f) return NAN;
    const auto it = f->counters.find(name);
    return it == f->counters.end() ? NAN : it->second;
  }

 private:
  std::string aggregate_;
  std::map<std::string, RunFigures> runs_;
};

// A "[ratio]" line leaves in one write of its own: stdout into a pipe is
// written whenever its buffer fills, and the program's log lines on stderr
// went into the same pipe between the two halves of a line the table reads.
__attribute__((format(printf, 1, 2))) inline void print_table_line(const char* format, ...) {
  std::fflush(stdout);
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

// One line a ratio: "ratio 1.23  what"; a missing side is said, not printed
// as 0. A second line, "[ratio]" and tab-separated fields, is what
// scripts/bench gathers into its summary table.
inline void print_ratio(const char* what, double ratio) {
  if (std::isnan(ratio))
    std::printf("ratio   n/a  %s (a side did not run)\n", what);
  else
    std::printf("ratio %5.2f  %s\n", ratio, what);
  print_table_line("[ratio]\t%s\t%.2f\t-\t-\n", what, ratio);
}

// A ratio against its goal: at most `goal` (or at least, for a ratio that
// should be large), and whether it is met.
inline void print_goal(const char* what, double ratio, double goal, bool atMost = true) {
  const char* sign = atMost ? "<=" : ">=";
  const char* met = std::isnan(ratio) ? "n/a" : (atMost ? ratio <= goal : ratio >= goal) ? "met" : "MISSED";
  if (std::isnan(ratio))
    std::printf("ratio   n/a  %s (a side did not run; goal %s %.2f)\n", what, sign, goal);
  else
    std::printf("ratio %5.2f  %s (goal %s %.2f: %s)\n", ratio, what, sign, goal, met);
  print_table_line("[ratio]\t%s\t%.2f\t%s %.2f\t%s\n", what, ratio, sign, goal, met);
}

// A ratio whose goal does not apply where it ran (8 workers' speed-up on a
// 2-core machine): printed with its goal, judged "n/a" with [why].
inline void print_goal_not_judged(const char* what, double ratio, double goal, bool atMost, const std::string& why) {
  const char* sign = atMost ? "<=" : ">=";
  std::printf("ratio %5.2f  %s (goal %s %.2f: not judged, %s)\n", ratio, what, sign, goal, why.c_str());
  print_table_line("[ratio]\t%s\t%.2f\t%s %.2f\tn/a (%s)\n", what, ratio, sign, goal, why.c_str());
}

// The counter `name` of every run that has one, each as a ratio named
// "<run>: <what>"; against `goal` when one is given (not NaN).
inline void print_counter_ratios(const RatioReporter& reporter, const std::string& name, const std::string& what,
                                 double goal = NAN, bool atMost = true) {
  for (const auto& [run, figures] : reporter.runs()) {
    const auto it = figures.counters.find(name);
    if (it == figures.counters.end()) continue;
    const std::string label = run + ": " + what;
    if (std::isnan(goal))
      print_ratio(label.c_str(), it->second);
    else
      print_goal(label.c_str(), it->second, goal, atMost);
  }
}

// The counter [figure] of every run that marks a goal as its own with the
// counter [marker] (set only on the rows the goal applies to), against
// [goal].
inline void print_marked_goals(const RatioReporter& reporter, const std::string& marker, const std::string& figure,
                               const std::string& what, double goal, bool atMost = true) {
  for (const auto& [run, figures] : reporter.runs()) {
    if (!figures.counters.count(marker)) continue;
    const auto it = figures.counters.find(figure);
    const std::string label = run + ": " + what;
    print_goal(label.c_str(), it == figures.counters.end() ? NAN : it->second, goal, atMost);
  }
}

// As print_counter_ratios against a goal, for a counter a run sets to -1
// when its anchor refused to run: that ratio is said to be missing, never
// judged as met.
inline void print_anchored_goals(const RatioReporter& reporter, const std::string& name, const std::string& what,
                                 double goal) {
  for (const auto& [run, figures] : reporter.runs()) {
    const auto it = figures.counters.find(name);
    if (it == figures.counters.end()) continue;
    const std::string label = run + ": " + what;
    print_goal(label.c_str(), it->second < 0 ? NAN : it->second, goal);
  }
}

// As print_counter_ratios, each run against the goal `goalOf` gives it; a
// run it gives NaN is printed without a goal, as information.
inline void print_counter_goals_by_run(const RatioReporter& reporter, const std::string& name, const std::string& what,
                                       const std::function<double(const std::string& run)>& goalOf,
                                       bool atMost = true) {
  for (const auto& [run, figures] : reporter.runs()) {
    const auto it = figures.counters.find(name);
    if (it == figures.counters.end()) continue;
    const std::string label = run + ": " + what;
    const double goal = goalOf(run);
    if (std::isnan(goal))
      print_ratio(label.c_str(), it->second);
    else
      print_goal(label.c_str(), it->second, goal, atMost);
  }
}

// The argument at `index` (0 the first) of a run named
// "BM_Name/arg0/arg1/.../iterations:3/real_time"; -1 when it has none.
inline long run_arg(const std::string& run, size_t index) {
  size_t at = run.find('/');
  for (size_t i = 0; at != std::string::npos; ++i) {
    const size_t next = run.find('/', at + 1);
    const std::string part = run.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    char* end = nullptr;
    const long value = std::strtol(part.c_str(), &end, 10);
    if (part.empty() || *end != '\0') return -1;
    if (i == index) return value;
    at = next;
  }
  return -1;
}

// Said once above figures that no goal judges: what they are and why the
// table shows "-" in their goal column.
inline void print_no_goal(const char* why) { std::printf("\nNo goal (%s): the ratios below are information.\n", why); }

// A counter of a benchmark's runs to print as ratios; with a goal, judged
// against it.
struct CounterLine {
  const char* counter;
  const char* what;
  double goal = NAN;
  bool atMost = true;
};

// The main of a benchmark whose ratios are counters of its runs: runs every
// benchmark and prints each counter named, `{counter, what[, goal[, atMost]]}`;
// with `noGoal`, says first that no goal judges them and why.
inline int run_printing_counter_ratios(int argc, char** argv, std::initializer_list<CounterLine> counters,
                                       const char* noGoal = nullptr) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (noGoal) print_no_goal(noGoal);
  for (const CounterLine& c : counters) print_counter_ratios(reporter, c.counter, c.what, c.goal, c.atMost);
  benchmark::Shutdown();
  return 0;
}

}  // namespace zv::bench
