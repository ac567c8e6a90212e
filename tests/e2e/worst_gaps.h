// The event loop timed over stretches of a walk, with the walk's own pauses
// (screenshots, pickers, database reads) left out between them: the worst
// turns of all stretches so far.
#pragma once

#include "event_loop_gap.h"

namespace zv::e2e {

struct WorstGaps {
  // A stretch begins with meter.start().
  testing_support::EventLoopGapMeter meter;
  testing_support::WorstTurns worst;

  // Ends the stretch and keeps its worst turns.
  void pause() {
    meter.stop();
    worst.add(meter.worstTurns());
  }
};

}  // namespace zv::e2e
