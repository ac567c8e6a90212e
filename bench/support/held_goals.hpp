// Goals of a benchmark run once per processor count it holds itself to
// (hold_process_to): each run is judged against the goal of its count, and
// only where the machine has that many processors; a run held to more than
// the machine has ran on fewer, and its figure is printed but not judged.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "process_cpus.hpp"
#include "ratio_reporter.hpp"

namespace zv::bench {

struct HeldGoal {
  int cores = 0;
  double goal = 0;
};

// The counter [name] of the run "<benchmark>/<cores>" for each goal, at most
// the goal.
inline void print_held_goals(const RatioReporter& reporter, const std::string& benchmark, const std::string& name,
                             const std::string& what, const std::vector<HeldGoal>& goals) {
  const int here = int(start_cpus().size());
  for (const HeldGoal& g : goals) {
    const std::string run = benchmark + "/" + std::to_string(g.cores);
    const std::string label = std::to_string(g.cores) + " processors: " + what;
    const double ratio = reporter.counter(run, name);
    if (here < g.cores)
      print_goal_not_judged(label.c_str(), ratio, g.goal, true,
                            "the run had " + std::to_string(here) + " processors, not " + std::to_string(g.cores));
    else
      print_goal(label.c_str(), ratio, g.goal);
  }
}

}  // namespace zv::bench
