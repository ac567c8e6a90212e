/*
 * Tests the field table and the value behaviour of the retouch state: defaults, copying with
 * edits, syncing body degrees, group tests and resets, and list comparison. States are built by
 * applying edits to the shared default state and then compared by value. Where list sharing
 * matters, the raw pointers are compared instead. A table of cases runs the same checks over the
 * fifteen groups, each through its own test and reset.
 */
#include "data/portrait_retouch/pr_adjust_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace zv {
namespace {

TEST(PrAdjustState, FieldTableHolds187FieldsWithTheirDefaults) {
  // The four counts add up to the total: 164 + 16 + 2 + 5 = 187. Adding or removing a field means
  // updating the total and the count of its kind.
  EXPECT_EQ(prAdjustFields().size(), 187u);
  EXPECT_EQ(kPrDoubleCount, 164);
  EXPECT_EQ(kPrBoolCount, 16);
  EXPECT_EQ(kPrIntCount, 2);
  EXPECT_EQ(kPrListCount, 5);
  const PrAdjustState& s = PrAdjustState::defaults();
  EXPECT_EQ(s.skinPresetDegree(), 0.6);
  EXPECT_EQ(s.curveHighlightSplit(), 0.75);
  EXPECT_EQ(s.ceHueRange(), 30.0);
  EXPECT_EQ(s.sharpenRadius(), 1.0);
  EXPECT_EQ(s.cropBottom(), 1.0);
  EXPECT_TRUE(s.eyeTiltLinked());
  EXPECT_TRUE(s.lensConstrainCrop());
  EXPECT_FALSE(s.cropFlipH());
  // Dereferenced to compare the points; without the star this would compare pointers.
  EXPECT_EQ(*s.curveBluePoints(), (std::vector<double>{0, 0, 1, 1}));
  EXPECT_EQ(prAdjustField(u"colorGradingBlend")->defaultNumber, 0.5);
  EXPECT_EQ(prAdjustField(u"noSuchField"), nullptr);
}

TEST(PrAdjustState, CopyWithReplacesOnlyWhatItIsGivenAndSharesLists) {
  const PrAdjustState base = PrAdjustState::defaults().copyWith(PrAdjustEdit().cheekboneRight(-0.2));
  // An empty edit must change nothing.
  const PrAdjustState same = base.copyWith(PrAdjustEdit());
  EXPECT_TRUE(same == base);
  // Equal pointers show that the lists were shared, which comparing contents could not tell from a
  // copy.
  for (int i = 0; i < kPrListCount; ++i) EXPECT_EQ(same.listAt(PrList(i)).get(), base.listAt(PrList(i)).get());

  // The cheekbone pair is still linked here, yet setting the left side leaves the right at -0.2.
  // The state stores the link switch but does not mirror values.
  const PrAdjustState edited = base.copyWith(PrAdjustEdit().cheekboneLeft(0.5).curveRgbPoints({0, 0, 0.5, 0.6, 1, 1}));
  EXPECT_EQ(edited.cheekboneLeft(), 0.5);
  EXPECT_EQ(edited.cheekboneRight(), -0.2);
  EXPECT_TRUE(edited.cheekboneLinked());
  // The receiver keeps its old value after copyWith.
  EXPECT_EQ(base.cheekboneLeft(), 0.0);
  EXPECT_EQ(edited.curveRgbPoints()->size(), 6u);
  // Replacing one curve leaves the others on their shared lists.
  EXPECT_EQ(edited.curveLumaPoints().get(), base.curveLumaPoints().get());
}

TEST(PrAdjustState, SyncSkinBodyMirrorsFaceValues) {
  const PrAdjustState& d = PrAdjustState::defaults();
  // The default degrees already match, so nothing is edited and the curve pointer stays the same.
  EXPECT_EQ(d.syncSkinBodyParamsWithFace().curveRgbPoints().get(), d.curveRgbPoints().get());
  // Only the retouch pair differs, so one matching pair must not be enough to skip the sync. The
  // exposure is there to show that unrelated fields survive.
  const PrAdjustState s = d.copyWith(
      PrAdjustEdit().flawRemovalDegree(0.4).flawRemovalBodyDegree(0.4).retouchDegree(0.7).retouchBodyDegree(0.2).exposure(1));
  const PrAdjustState synced = s.syncSkinBodyParamsWithFace();
  EXPECT_EQ(synced.flawRemovalBodyDegree(), 0.4);
  EXPECT_EQ(synced.retouchBodyDegree(), 0.7);
  EXPECT_EQ(synced.exposure(), 1.0);
  EXPECT_EQ(synced.retouchDegree(), 0.7);
}

// One group's case. The edit must change fields of that group only, or the comparison after the
// reset would fail. The last two members hold pointers to member functions, which std::function
// calls on the state passed in.
struct GroupCase {
  const char* name;
  PrAdjustEdit edit;
  std::function<bool(const PrAdjustState&)> test;
  std::function<PrAdjustState(const PrAdjustState&)> reset;
};

TEST(PrAdjustState, EachGroupTestFailsOnItsOwnChangeAndItsResetRestoresIt) {
  using S = PrAdjustState;
  // The edits mix numbers, switches and a curve, so resets are tried on several kinds of field.
  // The curve case lies on the identity line but has an extra point and must still count as
  // changed.
  const std::vector<GroupCase> cases = {
      {"skin preset index", PrAdjustEdit().skinPresetIndex(2), &S::isSkinDefault, &S::resetSkin},
      {"eye tilt unlinked", PrAdjustEdit().eyeTiltLinked(false), &S::isFaceDefault, &S::resetFace},
      {"teeth", PrAdjustEdit().teethWhiteningDegree(0.3), &S::isRetouchDetailDefault, &S::resetRetouchDetail},
      {"legs", PrAdjustEdit().longLegs(0.3), &S::isBodyDefault, &S::resetBody},
      {"hair unlinked", PrAdjustEdit().hairVolumeLinked(false), &S::isHairDefault, &S::resetHair},
      {"tint", PrAdjustEdit().globalTint(0.1), &S::isWhiteBalanceDefault, &S::resetWhiteBalance},
      {"dehaze", PrAdjustEdit().dehaze(0.1), &S::isToneDefault, &S::resetTone},
      {"identity with a mid point", PrAdjustEdit().curveLumaPoints({0, 0, 0.5, 0.5, 1, 1}), &S::isCurveDefault,
       &S::resetCurve},
      {"hsl", PrAdjustEdit().hslAquaSat(-0.5), &S::isHslDefault, &S::resetHsl},
      {"grading blend", PrAdjustEdit().colorGradingBlend(0.2), &S::isColorGradingDefault, &S::resetColorGrading},
      {"editor", PrAdjustEdit().ceHueRange(45).ceHueCenter(120), &S::isColorEditorDefault, &S::resetColorEditor},
      {"radius", PrAdjustEdit().sharpenRadius(2), &S::isColorDetailDefault, &S::resetColorDetail},
      {"grain", PrAdjustEdit().grainAmount(0.2), &S::isGrainDefault, &S::resetGrain},
      {"lens crop off", PrAdjustEdit().lensConstrainCrop(false), &S::isLensDefault, &S::resetLens},
      {"calibration NaN", PrAdjustEdit().calibBlueSat(std::nan("")), &S::isCalibrationDefault, &S::resetCalibration},
  };
  // A change elsewhere must survive every reset.
  const PrAdjustState other = S::defaults().copyWith(PrAdjustEdit().cropRotation90(1));
  // The crop rotation belongs to none of the groups under test, yet it counts towards the whole
  // state.
  EXPECT_FALSE(other.isSameAsInitial());
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.test(S::defaults()));
    // Resetting a state that is already at its defaults must have no effect.
    EXPECT_TRUE(c.reset(S::defaults()) == S::defaults());
    // Holds two changes, the rotation and the group's own, so the reset has one to undo and one to
    // keep.
    const PrAdjustState changed = other.copyWith(c.edit);
    EXPECT_FALSE(c.test(changed));
    EXPECT_FALSE(changed.isSameAsInitial());
    const PrAdjustState back = c.reset(changed);
    EXPECT_TRUE(c.test(back));
    // Proves both halves at once: the group is back at its defaults and the rotation is still 1.
    // In the calibration case it also shows that the NaN is gone, since a state holding NaN is not
    // even equal to itself.
    EXPECT_TRUE(back == other);
  }
}

TEST(PrAdjustState, ColourModulesCoverWhiteBalanceToCalibrationOnly) {
  const PrAdjustState& d = PrAdjustState::defaults();
  // This switch belongs to the lens group, so it counts as a colour change despite the word crop
  // in its name. The crop angle below lies outside the range.
  EXPECT_FALSE(d.copyWith(PrAdjustEdit().lensConstrainCrop(false)).isColorAdjustModulesDefault());
  EXPECT_FALSE(d.copyWith(PrAdjustEdit().curveShadowSplit(0.3)).isColorAdjustModulesDefault());
  EXPECT_TRUE(d.copyWith(PrAdjustEdit().hairlineAdjust(0.3)).isColorAdjustModulesDefault());
  EXPECT_TRUE(d.copyWith(PrAdjustEdit().cropAngle(3)).isColorAdjustModulesDefault());
  // Changes one hair switch and two face fields, to show that resetting hair leaves the face group
  // alone.
  const PrAdjustState hair = d.copyWith(PrAdjustEdit().hairVolumeLinked(false).eyeSizeLinked(false).noseTipAdjust(0.2));
  const PrAdjustState reset = hair.resetHair();
  EXPECT_TRUE(reset.hairVolumeLinked());
  EXPECT_FALSE(reset.eyeSizeLinked());
  EXPECT_EQ(reset.noseTipAdjust(), 0.2);
}

TEST(PrAdjustState, SameListComparesLengthAndElements) {
  EXPECT_FALSE(PrAdjustState::sameList({0, 0, 1, 1}, {0, 0, 1}));
  // Two empty lists have the same length and no elements to differ.
  EXPECT_TRUE(PrAdjustState::sameList({}, {}));
  // Documents that a list holding NaN does not match even an identical one.
  EXPECT_FALSE(PrAdjustState::sameList({std::nan("")}, {std::nan("")}));
}

}  // namespace
}  // namespace zv
