/*
 * Exercises the zero-state test and the undo history with a small state type that has just the
 * members the two templates call. Each test builds its own states and, where it needs one, its own
 * manager, so nothing carries over. Expected values take into account that the history syncs body
 * skin to face skin when it stores a state and again when it returns one.
 */
#include "controller/retouch_history/undo_redo_manager.h"

#include <QHash>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>

namespace zv {
namespace {

// A retouch state reduced to what the history reads: named numbers (absent
// ones are at their default 0) and the skin preset index.
class FakeState {
 public:
  FakeState() = default;
  FakeState with(const QString& name, double v) const {
    FakeState copy = *this;
    copy.values_[name] = v;
    return copy;
  }
  FakeState withPreset(int index) const {
    FakeState copy = *this;
    copy.preset_ = index;
    return copy;
  }
  int skinPresetIndex() const { return preset_; }
  double value(const QString& name) const { return values_.value(name, 0.0); }
  FakeState syncSkinBodyParamsWithFace() const {
    return with("flawRemovalBodyDegree", value("flawRemovalDegree"))
        .with("retouchBodyDegree", value("retouchDegree"));
  }
  // Checks the keys of both maps, so a name stored as 0 equals an absent one. The sync writes
  // explicit zeros for the two body names, and comparing the hashes directly would make a synced
  // default differ from FakeState().
  bool operator==(const FakeState& other) const {
    for (const auto* map : {&values_, &other.values_})
      for (auto it = map->begin(); it != map->end(); ++it)
        if (value(it.key()) != other.value(it.key())) return false;
    return preset_ == other.preset_;
  }

 private:
  QHash<QString, double> values_;
  int preset_ = 0;
};

TEST(RetouchZeroState, OnlyTheListedSkinFaceAndBodyParametersCount) {
  EXPECT_EQ(retouchZeroStateParameterNames().size(), 60);
  // Hairline and chin are non-zero here yet still pass as zero, because their names are not in the
  // list. The -3 row shows that the sign does not matter.
  const struct {
    const char* what;
    FakeState state;
    bool zero;
  } cases[] = {
      {"default", FakeState(), true},
      {"exposure", FakeState().with("exposure", 0.7), true},
      {"hairline", FakeState().with("hairlineAdjust", 20), true},
      {"chin", FakeState().with("chinLengthAdjust", 10), true},
      {"eye size", FakeState().with("eyeSizeRight", 5), false},
      {"leg slimming", FakeState().with("legSlimming", -3), false},
      {"not a number", FakeState().with("skinTint", std::nan("")), false},
      {"skin preset", FakeState().withPreset(2), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(isZeroRetouchState(c.state), c.zero);
  }
}

TEST(UndoRedoManager, InitialHistoryDependsOnTheLoadedState) {
  UndoRedoManager<FakeState> manager;
  manager.initImage(1, FakeState().with("exposure", 1));
  EXPECT_EQ(manager.stateCount(1), 1);
  EXPECT_FALSE(manager.undo(1));
  EXPECT_FALSE(manager.redo(1));

  const FakeState loaded = FakeState().with("faceSlimmingDegree", 30);
  manager.initImage(2, loaded);
  // The loaded state sits at index 1 of 2: undo moves to the default at 0, redo back to 1, and a
  // further redo has nowhere to go.
  EXPECT_EQ(manager.undo(2), FakeState());
  EXPECT_EQ(manager.redo(2), loaded);
  EXPECT_FALSE(manager.redo(2));

  // Histories are per photo and forgotten on request.
  EXPECT_TRUE(manager.hasImage(1));
  manager.removeImage(1);
  EXPECT_FALSE(manager.hasImage(1));
  EXPECT_TRUE(manager.hasImage(2));
  manager.clear();
  EXPECT_FALSE(manager.hasImage(2));
}

TEST(UndoRedoManager, KeepsTheNewestFiftyStates) {
  UndoRedoManager<FakeState> manager;
  // The first push also creates the default entry, so 61 states go in and the 11 oldest drop out:
  // the default and 1 to 10. What stays is 11 to 60, with 49 undo steps between the ends.
  for (int i = 1; i <= 60; ++i) manager.push(7, FakeState().with("eyeSizeLeft", i));
  EXPECT_EQ(manager.stateCount(7), 50);
  std::optional<FakeState> last;
  for (int i = 0; i < 49; ++i) {
    last = manager.undo(7);
    ASSERT_TRUE(last);
  }
  EXPECT_EQ(last->value("eyeSizeLeft"), 11);
  EXPECT_FALSE(manager.undo(7));
  for (int i = 0; i < 49; ++i) last = manager.redo(7);
  EXPECT_EQ(last->value("eyeSizeLeft"), 60);
  EXPECT_FALSE(manager.redo(7));
}

TEST(UndoRedoManager, PushAfterUndoDropsTheRedoTailAndStatesComeBackSynced) {
  UndoRedoManager<FakeState> manager;
  EXPECT_FALSE(manager.undo(3));
  EXPECT_FALSE(manager.redo(3));
  const FakeState a = FakeState().with("flawRemovalDegree", 40).with("flawRemovalBodyDegree", 10);
  manager.push(3, a);
  EXPECT_EQ(manager.stateCount(3), 2);  // default + pushed
  manager.push(3, FakeState().with("retouchDegree", 20));
  ASSERT_TRUE(manager.undo(3));
  // The undo above went back to the entry for a, so this push replaces the retouchDegree entry:
  // default, a, teeth whitening.
  manager.push(3, FakeState().with("teethWhiteningDegree", 5));
  EXPECT_EQ(manager.stateCount(3), 3);
  EXPECT_FALSE(manager.redo(3));

  const std::optional<FakeState> back = manager.undo(3);
  ASSERT_TRUE(back);
  // Pushed with 10, but the sync overwrote it with the face value 40.
  EXPECT_EQ(back->value("flawRemovalBodyDegree"), 40);
  EXPECT_EQ(back->value("retouchBodyDegree"), 0);
  const std::optional<FakeState> forward = manager.redo(3);
  ASSERT_TRUE(forward);
  EXPECT_EQ(forward->value("teethWhiteningDegree"), 5);
}

}  // namespace
}  // namespace zv
