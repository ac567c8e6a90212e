// The interface thread's busiest turn and the longest wall-clock gap of
// each named step of a walk. Screenshots and other work of the test itself
// run between steps, so they count for none.
#pragma once

#include "event_loop_gap.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zv::e2e {

class DayPhases {
 public:
  struct Phase {
    std::string name;
    testing_support::WorstTurns worst;  // its busiest turn and longest gap with their traces
    qint64 held = 0;  // the most a gap held the thread beyond its wait for a processor
  };

  // Ends the step that runs, if any, and starts [name]; null only ends.
  void begin(const char* name) {
    if (meter_ && current_) {
      meter_->stop();
      phases_.push_back({current_, meter_->worstTurns(), meter_->heldGapMs()});
    }
    current_ = name;
    meter_ = std::make_unique<testing_support::EventLoopGapMeter>();
    if (name) meter_->start();
  }
  // Runs [work] outside the steps, then starts the step that ran again.
  void outside(const std::function<void()>& work) {
    const char* resume = current_;
    begin(nullptr);
    work();
    begin(resume);
  }
  const std::vector<Phase>& phases() const { return phases_; }
  void print(const char* walk) const {
    for (const Phase& p : phases_) {
      std::printf("[%s] %s: busiest interface turn %lld ms, longest wall-clock gap %lld ms, held %lld ms\n", walk,
                  p.name.c_str(), static_cast<long long>(p.worst.busiestMs), static_cast<long long>(p.worst.longestMs),
                  static_cast<long long>(p.held));
    }
  }

 private:
  std::unique_ptr<testing_support::EventLoopGapMeter> meter_;
  const char* current_ = nullptr;
  std::vector<Phase> phases_;
};

}  // namespace zv::e2e
