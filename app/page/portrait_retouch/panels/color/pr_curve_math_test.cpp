// The colour panel's canvas mathematics: curve tables, the curve editor's
// hit and spacing rules, the wheel mapping and the painters' colour rules.
#include <gtest/gtest.h>

#include <cmath>

#include "page/portrait_retouch/panels/color/painters/pr_color_wheel_painter.h"
#include "page/portrait_retouch/panels/color/painters/pr_curve_painter.h"
#include "page/portrait_retouch/panels/color/painters/pr_histogram_painter.h"
#include "page/portrait_retouch/panels/color/painters/pr_hue_color.h"
#include "page/portrait_retouch/panels/color/pr_color_grading_model.h"
#include "page/portrait_retouch/panels/color/pr_curve_editing.h"
#include "zorvik/tone_curve/tone_curve_math.hpp"

namespace zv {
namespace {

using Pts = std::vector<double>;

PrCurveLut identityLut() {
  PrCurveLut lut;
  for (int i = 0; i < 256; ++i) lut[i] = i / 255.0;
  return lut;
}

// None of these lists has two points with different x: no point, one point, one point plus a stray
// number, and two points sharing x 0.5. They must match the identity exactly, while the genuine
// two-point line below goes through the curve arithmetic and is allowed a rounding error of 1e-12.
TEST(PrCurveLut, DegenerateListsGiveExactlyTheIdentity) {
  for (const Pts& pts : {Pts{}, Pts{0.3, 0.7}, Pts{0.3, 0.7, 0.9}, Pts{0.5, 0.1, 0.5, 0.9}})
    EXPECT_EQ(prComputeSplineLut(pts), identityLut()) << pts.size();
  const PrCurveLut lut = prComputeSplineLut({0, 0, 1, 1});
  for (int i = 0; i < 256; ++i) EXPECT_NEAR(lut[i], i / 255.0, 1e-12);
}

// At x 0.5 the stored order decides: 0.2 comes first and stays, 0.8 is dropped.
TEST(PrCurveLut, EqualXKeepsTheFirstStoredPointAndOrderDoesNotMatter) {
  const PrCurveLut expected = prComputeSplineLut({0, 0, 0.5, 0.2, 1, 1});
  EXPECT_EQ(prComputeSplineLut({0, 0, 0.5, 0.2, 0.5, 0.8, 1, 1}), expected);
  // A gap of 5e-7 still counts as the same x.
  EXPECT_EQ(prComputeSplineLut({0, 0, 0.5, 0.2, 0.5000005, 0.8, 1, 1}), expected);
  // The same points in descending x must give the same table, so callers need not sort.
  EXPECT_EQ(prComputeSplineLut({1, 1, 0.5, 0.2, 0, 0}), expected);
}

TEST(PrCurveLut, FlatAndUnclampedBeyondTheEndPoints) {
  // 0.2 * 255 is 51 and 0.8 * 255 is 204, so these entries sit on the end points and the loops
  // cover everything from each end point outwards.
  const PrCurveLut lut = prComputeSplineLut({0.2, 0.3, 0.8, 0.6});
  for (int i = 0; i <= 51; ++i) EXPECT_EQ(lut[i], 0.3) << i;
  for (int i = 204; i <= 255; ++i) EXPECT_EQ(lut[i], 0.6) << i;
  // Both y values exceed 1 and must come back as they are; a clamp in the table would turn them
  // into 1.
  const PrCurveLut high = prComputeSplineLut({0, 1.4, 1, 1.2});
  EXPECT_EQ(high[0], 1.4);
  EXPECT_EQ(high[255], 1.2);
}

TEST(PrCurveLut, RisingPointsNeverFallOrOvershoot) {
  // The steep first half followed by a nearly flat one is where an ordinary cubic would swing
  // above 0.9. Entry 127 is the last one before x 0.5, since 0.5 * 255 is 127.5.
  const PrCurveLut lut = prComputeSplineLut({0, 0, 0.5, 0.9, 1, 1});
  for (int i = 1; i < 256; ++i) EXPECT_GE(lut[i], lut[i - 1]) << i;
  for (int i = 0; i <= 127; ++i) EXPECT_LE(lut[i], 0.9) << i;
}

// The editor draws from the definition the engine renders with (which works
// in single precision): the two tables agree to float rounding.
TEST(PrCurveLut, AgreesWithTheEngineTableForTheSamePoints) {
  // Besides plain curves the lists include one with unsorted x, one that falls and rises again,
  // and one with a repeated x 0.2 next to 0.21, so both implementations must also agree on sorting
  // and on which duplicate survives.
  const std::vector<Pts> lists = {{0, 0, 1, 1},
                                  {0, 0, 0.25, 0.4, 0.75, 0.6, 1, 1},
                                  {0, 0.1, 0.3, 0.05, 0.6, 0.95, 1, 0.9},
                                  {0.8, 0.2, 0.1, 0.9, 0.5, 0.5},
                                  {0, 0, 0.5, 0.9, 1, 1},
                                  {0.2, 0.3, 0.2, 0.7, 0.21, 0.4, 0.9, 0.6}};
  for (const Pts& pts : lists) {
    std::vector<tone_curve::Point<float>> pairs;
    // The engine takes float pairs, so the editor's flat list of doubles is narrowed here; this is
    // why the comparison below needs a tolerance.
    for (std::size_t k = 0; k + 1 < pts.size(); k += 2) pairs.push_back({float(pts[k]), float(pts[k + 1])});
    tone_curve::Lut<float> engine;
    tone_curve::point_curve_lut(engine, pairs);
    const PrCurveLut editor = prComputeSplineLut(pts);
    // pts refers to an element of lists, so the pointer difference is the index of the failing
    // list.
    for (int i = 0; i < 256; ++i) EXPECT_NEAR(editor[i], engine[i], 2e-6) << "list " << &pts - &lists[0] << " i " << i;
  }
}

TEST(PrCurveLut, ParametricDisplayCurve) {
  PrAdjustState s;
  EXPECT_EQ(prComputeParametricLutForDisplay(s), identityLut());
  // One zone alone at either end stays inside 0..1.
  for (int zone = 0; zone < 4; ++zone)
    for (double v : {-1.0, 1.0}) {
      const PrCurveLut lut = prComputeParametricLutForDisplay(prCurveWithZone(s, zone, v));
      // Entries 0 and 255 are left out because the curve may touch 0 and 1 there; strict bounds on
      // the rest show that a single zone never clips.
      for (int i = 1; i < 255; ++i) {
        EXPECT_GT(lut[i], 0.0) << zone << " " << v << " " << i;
        EXPECT_LT(lut[i], 1.0) << zone << " " << v << " " << i;
      }
    }
  // Lights and highlights together clip at entry 178: the shoulder eases
  // into white over entries 148..208 instead of a corner.
  const PrCurveLut bright = prComputeParametricLutForDisplay(
      s.copyWith(PrAdjustEdit().curveLights(1).curveHighlights(1)));
  EXPECT_LT(bright[178], 1.0);
  // Entry 207 is the last one inside the shoulder, so it must still be below 1 while 208 is
  // exactly 1.
  EXPECT_LT(bright[207], 1.0);
  for (int i = 208; i < 256; ++i) EXPECT_EQ(bright[i], 1.0) << i;
  // Shadows and darks together stay at 0 up to entry 77: the lower shoulder
  // starts at 48 and lifts the clipped part.
  const PrCurveLut dark = prComputeParametricLutForDisplay(s.copyWith(PrAdjustEdit().curveShadows(-1).curveDarks(-1)));
  for (int i = 0; i <= 48; ++i) EXPECT_EQ(dark[i], 0.0) << i;
  // Entry 60 lies within the stretch that would be clipped to 0, so a positive value here can only
  // come from the shoulder.
  EXPECT_GT(dark[60], 0.0);
}

TEST(PrCurveEditing, HitRadiusIsStrictAndTheNearestOrEarlierPointWins) {
  const PrCurveGeometry g{208};  // plot 200: (x, y) lies at (4 + 200x, 4 + 200(1 - y))
  struct Case {
    Pts points;
    QPointF pos;
    bool interiorOnly;
    std::optional<int> hit;
  };
  const Pts three{0, 0, 0.5, 0.5, 1, 1};
  // Point 1 of `three` is at (104, 104), hence a hit at 11.9 pixels and a miss at 12. Point 0 is
  // at (4, 204), and the pointer at (12, 196) is hypot(8, 8), about 11.3, away. In the tie case
  // the points are at x 94 and 114, both 10 from the pointer; moving it to 105 makes the distances
  // 11 and 9.
  const std::vector<Case> cases = {
      {three, {104 + 11.9, 104}, false, 1},
      {three, {104 + 12, 104}, false, std::nullopt},
      {three, {104, 104 - 11.9}, false, 1},
      {three, {4 + 8, 204 - 8}, false, 0},
      {three, {204, 4}, false, 2},
      {three, {204, 4}, true, std::nullopt},
      {three, {104, 104}, true, 1},
      {{0.45, 0.5, 0.55, 0.5}, {104, 104}, false, 0},  // a tie: the earlier point
      {{0.45, 0.5, 0.55, 0.5}, {105, 104}, false, 1},  // the nearer point
      {{0, 0, 1, 1}, {104, 104}, false, std::nullopt},
  };
  for (std::size_t k = 0; k < cases.size(); ++k)
    EXPECT_EQ(prCurveHitTest(cases[k].points, cases[k].pos, g, cases[k].interiorOnly), cases[k].hit) << "case " << k;
  // Side 0 makes the plot -8 wide, which puts all points between -4 and 4 on both axes, far from
  // the pointer.
  EXPECT_EQ(prCurveHitTest(three, {104, 104}, PrCurveGeometry{0}), std::nullopt);
}

TEST(PrCurveEditing, DraggedPointsKeepTheirSpacing) {
  struct Case {
    Pts points;
    int index;
    double x;
    double expectedX;
  };
  const Pts three{0, 0, 0.5, 0.5, 1, 1};
  // Between neighbours at 0 and 1, point 1 is held to 0.005..0.995. The end points stop one
  // spacing short of the middle point, at 0.495 and 0.505. In the no-room case 0.002 - 0.005 is
  // negative and is raised to 0.
  const std::vector<Case> cases = {
      {three, 1, 0.999, 0.995},
      {three, 1, 0.001, 0.005},
      {three, 1, 0.3, 0.3},
      {three, 0, 0.7, 0.495},
      {three, 0, 0.0, 0.0},
      {three, 2, 0.2, 0.505},
      {three, 2, 1.0, 1.0},
      {{0.3, 0.4}, 0, 0.6, 0.0},                                 // a single point keeps x at 0
      {{0, 0, 0.002, 0.5, 1, 1}, 0, 0.5, 0.0},                   // no room: the end stays at 0
      {{0, 0, 0.5, 0.5, 0.503, 0.6, 0.506, 0.7, 1, 1}, 2, 0.1, 0.501},  // the upper bound wins
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    // No moved point has y 0.25 beforehand, so a call that returned its input unchanged would
    // fail.
    const Pts moved = prCurveMovePoint(cases[k].points, cases[k].index, cases[k].x, 0.25);
    // A fatal check, because the lines below index into the result.
    ASSERT_EQ(moved.size(), cases[k].points.size()) << "case " << k;
    EXPECT_NEAR(moved[2 * cases[k].index], cases[k].expectedX, 1e-12) << "case " << k;
    EXPECT_EQ(moved[2 * cases[k].index + 1], 0.25) << "case " << k;
  }
}

TEST(PrCurveEditing, InsertRemoveAndDoubleClick) {
  const Pts three{0, 0, 0.5, 0.5, 1, 1};
  // -1 is never a valid result, so an index that was not written would show.
  int index = -1;
  // A point with an equal x goes after the existing one, giving index 2 rather than 1.
  EXPECT_EQ(prCurveInsertPoint(three, 0.5, 0.9, &index), (Pts{0, 0, 0.5, 0.5, 0.5, 0.9, 1, 1}));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(prCurveInsertPoint(three, 0.2, 0.1, &index), (Pts{0, 0, 0.2, 0.1, 0.5, 0.5, 1, 1}));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(prCurveRemovePoint(three, 1), (Pts{0, 0, 1, 1}));
  // The end points start away from the corners, so a reset to (1, 1) or (0, 0) is visible in the
  // result.
  EXPECT_EQ(prCurveDoubleClickPoint({0.1, 0.2, 0.5, 0.5, 0.9, 0.8}, 2), (Pts{0.1, 0.2, 0.5, 0.5, 1, 1}));
  EXPECT_EQ(prCurveDoubleClickPoint({0.1, 0.2, 0.5, 0.5, 0.9, 0.8}, 0), (Pts{0, 0, 0.5, 0.5, 0.9, 0.8}));
  EXPECT_EQ(prCurveDoubleClickPoint({0.1, 0.2, 0.5, 0.5, 0.9, 0.8}, 1), (Pts{0.1, 0.2, 0.9, 0.8}));
}

TEST(PrCurveEditing, ModifiedChannelsAndZones) {
  PrAdjustState s;
  // Runs one number past each end of the valid channels 0..5.
  for (int c = -1; c <= 6; ++c) EXPECT_FALSE(prIsCurveModified(s, c)) << c;
  // The extra point lies on the diagonal and leaves the shape unchanged, yet the channel counts as
  // modified because the list itself is compared.
  EXPECT_TRUE(prIsCurveModified(prCurveWithPoints(s, 3, {0, 0, 0.5, 0.5, 1, 1}), 3));
  EXPECT_FALSE(prIsCurveModified(prCurveWithPoints(s, 3, {0, 0, 0.5, 0.5, 1, 1}), 1));
  EXPECT_TRUE(prIsCurveModified(prCurveWithZone(s, 2, std::nan("")), 0));
  EXPECT_TRUE(prIsCurveModified(prCurveWithZone(s, 0, 0.1), 0));
  // Zone 4 and channel 0 have no field to write, so both edits must return an equal state.
  EXPECT_EQ(prCurveWithZone(s, 4, 1), s);
  EXPECT_EQ(prCurveWithPoints(s, 0, {0, 1, 1, 0}), s);
  const std::vector<std::pair<double, int>> quarters = {{0, 0}, {0.2499, 0}, {0.25, 1}, {0.5, 2}, {0.75, 3}, {1, 3}};
  for (auto [x, zone] : quarters) EXPECT_EQ(prCurveZoneAt(x), zone) << x;
}

TEST(PrColorWheel, PointerGivesHueClockwiseFromTheTopAndSaturationTo85Percent) {
  struct Case {
    QPointF pos;
    double hue;
    double saturation;
  };
  const double side = 200;  // centre (100, 100), full saturation at 85
  // (250, 100) is 150 from the centre, beyond 85, and saturation stays capped at 1. The centre
  // itself has no direction; its result is pinned to hue 90 with saturation 0.
  const std::vector<Case> cases = {
      {{185, 100}, 90, 1},  {{250, 100}, 90, 1},   {{100, 50}, 0, 50 / 85.0},
      {{100, 150}, 180, 50 / 85.0}, {{50, 100}, 270, 50 / 85.0}, {{100 + 30, 100 - 30}, 45, std::hypot(30, 30) / 85},
      {{100, 100}, 90, 0},
  };
  for (const Case& c : cases) {
    const PrCgHueSat hs = prCgWheelHueSat(c.pos, side);
    EXPECT_NEAR(hs.hue, c.hue, 1e-9) << c.pos.x() << "," << c.pos.y();
    EXPECT_NEAR(hs.saturation, c.saturation, 1e-9) << c.pos.x() << "," << c.pos.y();
    EXPECT_GE(hs.hue, 0);
    EXPECT_LT(hs.hue, 360);
  }
  // And back: the painter puts the handle where the pointer was.
  QPointF at;
  ASSERT_TRUE(PrColorWheelPainter::handleAt(45, 0.6, false, QSizeF(200, 200), &at));
  // This is 87, so saturation 0.6 puts the handle 0.6 * 87 * 0.85 = 44.37 from the centre.
  const double r = 100 - 1 - 10 - 2;
  EXPECT_NEAR(at.x(), 100 + std::sin(M_PI / 4) * 0.6 * r * 0.85, 1e-9);
  EXPECT_NEAR(at.y(), 100 - std::cos(M_PI / 4) * 0.6 * r * 0.85, 1e-9);
  // The handle appears only above a saturation of 0.005: exactly 0.005 and NaN give none, 0.0051
  // does. The output pointer may be null.
  EXPECT_FALSE(PrColorWheelPainter::handleAt(45, 0.005, true, QSizeF(80, 80), nullptr));
  EXPECT_FALSE(PrColorWheelPainter::handleAt(45, std::nan(""), true, QSizeF(80, 80), nullptr));
  EXPECT_TRUE(PrColorWheelPainter::handleAt(45, 0.0051, true, QSizeF(80, 80), nullptr));
}

TEST(PrColorWheel, ReadoutAndWheelFields) {
  PrAdjustState s = PrAdjustState().copyWith(PrAdjustEdit().cgHighlightHue(30.4).cgHighlightSat(0.456));
  // Hue 30.4 is shown as 30 and saturation 0.456 as 46 percent.
  EXPECT_EQ(prCgReadout(s, 3), QStringLiteral("高光  H: 30°  S: 46%"));
  // The inner call sets hue and saturation, the outer one adds luminance; wheel 3 must keep its
  // own values through this and the reset.
  s = prCopyWithCgLum(prCopyWithCgWheel(s, 2, 200, 0.3), 2, -0.4);
  EXPECT_EQ(prCgHue(s, 2), 200);
  EXPECT_EQ(prCgLum(s, 2), -0.4);
  const PrAdjustState reset = prCopyWithResetCgWheel(s, 2);
  EXPECT_EQ(prCgHue(reset, 2) + prCgSat(reset, 2) + prCgLum(reset, 2), 0);
  EXPECT_EQ(prCgHue(reset, 3), 30.4);
  // Wheel 5 does not exist, so the write leaves the state equal.
  EXPECT_EQ(prCopyWithCgWheel(s, 5, 1, 1), s);
  EXPECT_EQ(prCgHue(s, 0), 0);
}

TEST(PrColorPainters, HueToColour) {
  struct Case {
    double hue;
    QColor colour;
  };
  // Hue wraps, so 360 matches 0 and -60 matches 300. At 30 the green part is 127.5, rounded to
  // 128; at 200 it is (1 - 20 / 60) * 255 = 170. NaN falls back to red.
  const std::vector<Case> cases = {{0, QColor(255, 0, 0)},   {360, QColor(255, 0, 0)},   {-60, QColor(255, 0, 255)},
                                   {300, QColor(255, 0, 255)}, {30, QColor(255, 128, 0)}, {120, QColor(0, 255, 0)},
                                   {240, QColor(0, 0, 255)},  {200, QColor(0, 170, 255)}, {std::nan(""), QColor(255, 0, 0)}};
  for (const Case& c : cases) EXPECT_EQ(prHueToColor(c.hue), c.colour) << c.hue;
}

TEST(PrColorPainters, EditorRingOpacityWrapsAroundTheCircle) {
  // A range of 30 around 350 reaches 15 to each side, from 335 to 365, which wraps to 5. Both ends
  // are still fully opaque, 6 is just outside, and 35 is 45 degrees away, at the floor of 0.25.
  EXPECT_EQ(PrColorEditorWheelPainter::ringOpacity(335, 350, 30, 0.5), 1);
  EXPECT_EQ(PrColorEditorWheelPainter::ringOpacity(0, 350, 30, 0.5), 1);
  EXPECT_EQ(PrColorEditorWheelPainter::ringOpacity(5, 350, 30, 0.5), 1);
  EXPECT_LT(PrColorEditorWheelPainter::ringOpacity(6, 350, 30, 0.5), 1);
  EXPECT_EQ(PrColorEditorWheelPainter::ringOpacity(35, 350, 30, 0.5), 0.25);
  // 0.625 is the middle between the floor and full opacity: 0.25 + 0.75 / 2.
  EXPECT_NEAR(PrColorEditorWheelPainter::ringOpacity(15, 0, 20, 0), 0.625, 1e-12);  // half way down the cosine
  // With a range of 0 only the exact hue is opaque; one degree off is already at the floor.
  EXPECT_EQ(PrColorEditorWheelPainter::ringOpacity(40, 40, 0, 0.5), 1);
  EXPECT_EQ(PrColorEditorWheelPainter::ringOpacity(41, 40, 0, 0.5), 0.25);
}

TEST(PrColorPainters, HistogramSmoothingAndPeakIgnoreTheEnds) {
  std::array<qint64, 256> counts{};
  counts[0] = 300;
  // Each entry averages up to two neighbours per side and divides by the entries that exist: 300 /
  // 3 at entry 0, 300 / 4 at entry 1, 300 / 5 at entry 2. Entry 3 no longer reaches entry 0.
  const std::array<double, 256> smoothed = PrHistogramPainter::smooth(counts);
  EXPECT_EQ(smoothed[0], 100);
  EXPECT_EQ(smoothed[1], 75);
  EXPECT_EQ(smoothed[2], 60);
  EXPECT_EQ(smoothed[3], 0);
  // The result is 60 although entries 0 and 1 hold 100 and 75, so neither of them counts towards
  // the peak.
  EXPECT_EQ(PrHistogramPainter::peak(smoothed, smoothed, smoothed), 60);
  const std::array<double, 256> none = PrHistogramPainter::smooth({});
  // An empty histogram reports 1 instead of 0, which keeps the peak usable as a divisor.
  EXPECT_EQ(PrHistogramPainter::peak(none, none, none), 1);
}

}  // namespace
}  // namespace zv
