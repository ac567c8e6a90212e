/*
 * Runs a thread that sleeps 80 ms and then reports an easing fraction, until stop() sets the flag
 * and joins.
 */
#include "optimal_group_photo/progress_ticker.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace zv::optimal_group_photo {

ProgressTicker::ProgressTicker(Report report, double start, double span)
    : thread_([this, report = std::move(report), start, span] {
        double t = 0;
        while (!stop_.load()) {
          std::this_thread::sleep_for(std::chrono::milliseconds(80));
          t += 0.08;
          // A ticker that fails only stops animating; the step goes on.
          try {
            report(value_at(start, span, t));
          } catch (...) {
            return;
          }
        }
      }) {}

ProgressTicker::~ProgressTicker() { stop(); }

// Can be called again, as the destructor does, since a joined thread is no longer joinable.
void ProgressTicker::stop() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

double ProgressTicker::value_at(double start, double span, double seconds) {
  // With start 0 and span 1, 2.2 s gives about 0.63; the 0.94 cap holds from about 6.2 s.
  return start + span * std::min(1.0 - std::exp(-seconds / 2.2), 0.94);
}

}  // namespace zv::optimal_group_photo
