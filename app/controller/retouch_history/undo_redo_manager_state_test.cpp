#include <gtest/gtest.h>

#include "controller/retouch_history/undo_redo_manager.h"
#include "data/portrait_retouch/pr_adjust_state.h"

namespace zv {
namespace {

// The history over the real retouch state: zero states add no entry, and
// every state kept or returned has its body skin mirrored.
TEST(UndoRedoManagerWithRetouchState, ZeroStateAndMirroring) {
  UndoRedoManager<PrAdjustState> history;
  // Colour and crop changes alone still count as a zero state.
  history.initImage(1, PrAdjustState::defaults().copyWith(PrAdjustEdit().exposure(1).cropAngle(3)));
  EXPECT_EQ(history.stateCount(1), 1);
  const PrAdjustState edited =
      PrAdjustState::defaults().copyWith(PrAdjustEdit().retouchDegree(0.6).retouchBodyDegree(0.1));
  history.initImage(2, edited);
  EXPECT_EQ(history.stateCount(2), 2);
  const auto back = history.undo(2);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->isSameAsInitial());
  const auto forward = history.redo(2);
  ASSERT_TRUE(forward.has_value());
  EXPECT_EQ(forward->retouchBodyDegree(), 0.6);
}

}  // namespace
}  // namespace zv
