// The event loop timed over stretches of a walk, with the walk's own pauses
// (screenshots, pickers, database reads) left out between them: the worst
// turns of all stretches so far.
#pragma once

#include "event_loop_gap.h"

#include <algorithm>

namespace zv::e2e {

struct WorstGaps {
  // A stretch begins with meter.start().
  testing_support::EventLoopGapMeter meter;
  qint64 busiest = 0, longest = 0;

  // Ends the stretch and keeps its worst turns.
  void pause() {
    meter.stop();
    busiest = std::max(busiest, meter.busiestGapMs());
    longest = std::max(longest, meter.longestGapMs());
  }
};

}  // namespace zv::e2e
