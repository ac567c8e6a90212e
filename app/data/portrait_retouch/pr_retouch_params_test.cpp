/*
 * Checks the retouch record from conversion to engine hand-over. Test states are the defaults plus
 * a few edits, converted and then compared with the default record or translated for the engine.
 * Between them the cases pin down which edits count as curve changes, how NaN and negative zero
 * compare, and that whitening is scaled in the engine's copy while the source record keeps its
 * value.
 */
#include "data/portrait_retouch/pr_retouch_params.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zv {
namespace {

RetouchParams paramsOf(const PrAdjustEdit& edit) {
  return prStateToRetouchParams(PrAdjustState::defaults().copyWith(edit));
}

TEST(RetouchParams, DefaultStateConvertsToTheDefaultRecord) {
  EXPECT_TRUE(prStateToRetouchParams(PrAdjustState::defaults()).sameValues(kDefaultRetouchParams()));
  EXPECT_TRUE(RetouchParams().sameValues(kDefaultRetouchParams()));
  EXPECT_EQ(kDefaultRetouchParams().skinPresetDegree(), 0.6);
  EXPECT_EQ(kDefaultRetouchParams().cnrSmoothness(), 0.5);
}

TEST(RetouchParams, ComparisonsTellCurveChangesFromOthers) {
  struct Case {
    const char* name;
    PrAdjustEdit edit;
    bool sameNonCurve;
    bool same;
  };
  // The first case edits fields the conversion does not read, so both comparisons still hold.
  // Negative zero passes as well, because -0.0 == 0.0 even though the bits differ. A pure curve
  // edit gives true, false; an edit outside the curves fails both, as sameValues starts with the
  // non-curve check.
  const std::vector<Case> cases = {
      {"link flag and crop only", PrAdjustEdit().eyeSizeLinked(false).cropLeft(0.2).cropFlipV(true).cropRotation90(3),
       true, true},
      {"shadow split", PrAdjustEdit().curveShadowSplit(0.3), true, false},
      {"one blue curve coordinate", PrAdjustEdit().curveBluePoints({0, 0, 1, 0.9}), true, false},
      {"prefix curve", PrAdjustEdit().curveRedPoints({0.0, 0.0, 1.0}), true, false},
      {"skin preset index", PrAdjustEdit().skinPresetIndex(1), false, false},
      {"lens constrain crop", PrAdjustEdit().lensConstrainCrop(false), false, false},
      {"calibration", PrAdjustEdit().calibBlueSat(0.1), false, false},
      {"negative zero", PrAdjustEdit().exposure(-0.0), true, true},
  };
  const RetouchParams& base = kDefaultRetouchParams();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RetouchParams p = paramsOf(c.edit);
    EXPECT_EQ(p.sameNonCurveValues(base), c.sameNonCurve);
    EXPECT_EQ(p.sameValues(base), c.same);
    // Equality has to give the same answer with the operands swapped.
    EXPECT_EQ(base.sameValues(p), c.same);
  }
}

TEST(RetouchParams, NaNIsUnequalEvenToItselfButASharedListIsEqual) {
  const RetouchParams nan = paramsOf(PrAdjustEdit().hslRedHue(std::nan("")));
  EXPECT_FALSE(nan.sameValues(nan));
  EXPECT_FALSE(nan.sameNonCurveValues(nan));
  const RetouchParams nanCurve = paramsOf(PrAdjustEdit().curveRgbPoints({0, std::nan(""), 1, 1}));
  // The list is compared with itself by identity, so its NaN is never looked at. The copy below
  // holds the same numbers in a separate list, which forces the element-wise comparison, and there
  // NaN fails.
  EXPECT_TRUE(nanCurve.sameValues(nanCurve));
  const RetouchParams copy = paramsOf(PrAdjustEdit().curveRgbPoints({0, std::nan(""), 1, 1}));
  EXPECT_FALSE(nanCurve.sameValues(copy));
}

TEST(RetouchParams, EngineRecordScalesWhiteningOnlyAndKeepsEveryOtherValue) {
  const RetouchParams p = paramsOf(PrAdjustEdit()
                                       .skinWhiteningDegree(1.0)
                                       .headShrinkAdjust(0.25)
                                       .teethWhiteningDegree(0.5)
                                       .skinPresetIndex(3)
                                       .lensConstrainCrop(false)
                                       .calibBlueSat(-0.75)
                                       .curveGreenPoints({0, 0.1, 1, 0.9}));
  const bridge::PortraitRetouchParams e = toEngineRetouchParams(p);
  EXPECT_FLOAT_EQ(e.skinWhiteningDegree, 0.2f);
  EXPECT_FLOAT_EQ(e.headShrinkAdjust, 0.25f);
  EXPECT_FLOAT_EQ(e.teethWhiteningDegree, 0.5f);
  EXPECT_EQ(e.skinPresetIndex, 3);
  EXPECT_FALSE(e.lensConstrainCrop);
  EXPECT_FLOAT_EQ(e.calibBlueSat, -0.75f);
  EXPECT_FLOAT_EQ(e.skinPresetDegree, 0.6f);
  // Exact comparison works here because narrowing the double 0.1 to float gives the same value as
  // the literal 0.1f.
  EXPECT_EQ(e.curveGreenPoints, (std::vector<float>{0, 0.1f, 1, 0.9f}));
  EXPECT_EQ(p.skinWhiteningDegree(), 1.0);  // the record itself is not scaled
}

}  // namespace
}  // namespace zv
