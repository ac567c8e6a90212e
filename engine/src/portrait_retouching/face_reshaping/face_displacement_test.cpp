// The assembled face field on the generated face: its absent cases, mirror
// symmetry, each slider confined to its own feature, and the parsing aids.

#include "portrait_retouching/face_reshaping/face_displacement.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "portrait_retouching/face_reshaping/skin_contour.hpp"
#include "portrait_retouching/face_reshaping/testing/face_fixture.hpp"
#include "portrait_retouching/face_reshaping/testing/field_probe.hpp"
#include "portrait_retouching/gpu/compute/gpu_context_testing.hpp"

namespace zv::face_slimming {
namespace {

using testing::at;
using testing::magnitude_at;

// GoogleTest builds a new fixture object for each test, so face is made afresh and a test cannot
// see changes another made to it. The parameterised suites below derive from this class and use
// the same run().
class FaceDisplacement : public ::testing::Test {
 protected:
  void SetUp() override { gpu::testing::reset_gpu_context_slot(); }

  // With with_mesh false the span is empty, which is how a face without mesh points reaches the
  // code; the nose and mouth then contribute nothing.
  std::optional<FaceDisplacementField> run(const FaceShapeValues& v, const FaceParsingMasks* masks = nullptr,
                                           bool with_mesh = true) const {
    return compute_face_displacement(testing::kSide, testing::kSide, face.landmarks,
                                     with_mesh ? std::span<const Vec2>(face.mesh) : std::span<const Vec2>(), v,
                                     masks);
  }

  testing::Fixture face = testing::make_face();
};

// The four probes sit at positions 0, 16, 33 and 44 of the 45 values. An initialiser dropped or
// added in between would shift a later probe, and the distinct numbers 1 to 4 show which value
// landed where.
TEST_F(FaceDisplacement, FortyFiveValuesFollowTheParameterRecord) {
  bridge::PortraitRetouchParams p;
  p.faceSlimmingDegree = 1;
  p.browThicknessRight = 2;
  p.headShrinkAdjust = 3;
  p.mouthTiltAdjust = 4;
  const FaceShapeValues v = face_shape_values(p);
  EXPECT_EQ(v.faceSlimmingDegree, 1);
  EXPECT_EQ(v.browThicknessRight, 2);
  EXPECT_EQ(v.headShrinkAdjust, 3);
  EXPECT_EQ(v.mouthTiltAdjust, 4);
}

// Each block reaches none by a different route, so the other inputs are kept valid: otherwise an
// earlier check could produce the same result and hide the one being tested.
TEST_F(FaceDisplacement, AbsentCases) {
  const auto masks = testing::make_masks(0.5f);
  FaceShapeValues zero;
  EXPECT_FALSE(run(zero, &masks));
  FaceShapeValues negative;
  // A negative slimming degree is treated as 0 by any_set, unlike the other values, which count
  // with either sign.
  negative.faceSlimmingDegree = -0.5f;
  EXPECT_FALSE(run(negative, &masks));
  FaceShapeValues thickness;
  // This passes any_set, and the absence comes from the merge at the end: no contribution takes
  // the thickness.
  thickness.browThicknessLeft = 1;
  EXPECT_FALSE(run(thickness, &masks));
  FaceShapeValues nose;
  nose.noseSizeAdjust = 1;
  // One point short of the 478 needed is enough to drop the nose, which is the only value set
  // here.
  std::vector<Vec2> short_mesh(face.mesh.begin(), face.mesh.end() - 1);  // 477 points
  EXPECT_FALSE(compute_face_displacement(400, 400, face.landmarks, short_mesh, nose, &masks));
  EXPECT_FALSE(run(nose, &masks, false));

  FaceShapeValues slim;
  slim.faceSlimmingDegree = 1;
  // For 105 the resize changes nothing; for 107 all 106 landmarks are copied and one more is
  // appended at (200, 200). Both counts fail the exact comparison before a landmark is read.
  for (std::size_t n : {105u, 107u}) {
    std::vector<bridge::F32Pair> lm(face.landmarks.begin(), face.landmarks.begin() + std::min<std::size_t>(n, 106));
    lm.resize(n, {200.0f, 200.0f});
    EXPECT_FALSE(compute_face_displacement(400, 400, lm, face.mesh, slim, &masks)) << n;
  }
  // With all landmarks on one point, half_width and eye_span are both 0, so base is 0 and
  // usable_face refuses the face. Several values are set to show that none of the parts still
  // produces a field.
  std::vector<bridge::F32Pair> point(106, {200.0f, 200.0f});  // a face without extent
  FaceShapeValues all_features = slim;
  all_features.smallFaceAdjust = all_features.eyeSizeLeft = all_features.philtrumAdjust = 1;
  EXPECT_FALSE(compute_face_displacement(400, 400, point, {}, all_features, nullptr));
  auto nan_face = face.landmarks;
  // Landmark 12 is scanned for min_x, where std::min drops the NaN and leaves base finite. The
  // face is therefore refused by the per-landmark test and not by the test of base.
  nan_face[12].first = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(compute_face_displacement(400, 400, nan_face, face.mesh, all_features, nullptr));
  EXPECT_FALSE(compute_face_displacement(0, 0, face.landmarks, face.mesh, all_features, nullptr));
}

// An empty map, a null pointer and masks of the wrong size must all give the same field. The
// comparison is exact, so the fallback has to follow the very same path and not merely come close.
TEST_F(FaceDisplacement, MissingClassesFallBackToTheLandmarkForms) {
  FaceShapeValues v;
  v.faceSlimmingDegree = 1;
  v.eyeSizeLeft = 0.5f;
  const FaceParsingMasks none;
  const auto without = run(v, &none);
  const auto null = run(v, nullptr);
  ASSERT_TRUE(without && null);
  EXPECT_EQ(without->dx, null->dx);
  // Masks of another size count as missing too.
  FaceParsingMasks wrong;
  // One mask is far too small and the other is short by a single pixel in one dimension, because
  // parsing_class demands an exact match of both rows and columns.
  wrong.emplace(1, FloatMask(10, 10, 1.0f));
  wrong.emplace(4, FloatMask(399, 400, 1.0f));
  const auto mis = run(v, &wrong);
  ASSERT_TRUE(mis);
  EXPECT_EQ(mis->dx, null->dx);
}

struct Family {
  const char* name;
  std::function<void(FaceShapeValues&)> set;
  // The face's axis is at x = 200. Index 100 mirrors to 300 when positions are indices (sum 400),
  // but to 299 when weights are taken at centres, as 100.5 pairs with 299.5 (sum 399).
  int pair_sum;       // 400: positions are pixel indices; 399: pixel centres
  float mask_offset;  // where the masks mirror, or < 0 for no masks
  float tolerance;
  // The eye, nose and mouth regions are bounded by whole pixels but weigh
  // at pixel centres, so their edge fades mirror only up to one column.
  int inset = 0;
};

class MirrorSymmetry : public FaceDisplacement, public ::testing::WithParamInterface<Family> {};

TEST_P(MirrorSymmetry, SymmetricValuesOnASymmetricFaceGiveAMirroredField) {
  const Family& fam = GetParam();
  FaceShapeValues v;
  fam.set(v);
  // A negative offset is only a flag for no masks, so it is raised to 0 to build a set that then
  // goes unused.
  const auto masks = testing::make_masks(std::max(fam.mask_offset, 0.0f), {1, 2, 3, 4, 5});
  const auto f = run(v, fam.mask_offset >= 0 ? &masks : nullptr);
  ASSERT_TRUE(f);
  // A field of zeros would be perfectly symmetric, so the test first demands a displacement above
  // one pixel somewhere.
  EXPECT_GT(testing::largest_magnitude(*f), 1.0f);
  EXPECT_LT(testing::mirror_error(*f, fam.pair_sum, fam.inset), fam.tolerance);
}

// Left and right values are equal within a family, since unequal ones would not mirror.
// mouthTiltAdjust is left out because it turns the content about the mouth centre, and the mirror
// image of a turn is the opposite turn.
INSTANTIATE_TEST_SUITE_P(
    Families, MirrorSymmetry,
    ::testing::Values(
        Family{"contour",
               [](FaceShapeValues& v) {
                 v.faceSlimmingDegree = 0.8f;
                 v.cheekboneLeft = v.cheekboneRight = 0.5f;
                 v.jawlineLeft = v.jawlineRight = -0.4f;
                 v.faceWidthAdjust = 0.3f;
                 v.faceShortAdjust = 0.4f;
                 v.chinLengthAdjust = 0.5f;
                 v.pointedChinLeft = v.pointedChinRight = 0.6f;
               },
               400, 0.0f, 1e-3f},
        Family{"bands",
               [](FaceShapeValues& v) {
                 v.philtrumAdjust = 0.3f;
                 v.middleFaceAdjust = 0.2f;
                 v.lowerFaceAdjust = 0.4f;
                 v.chinTuckAdjust = 0.3f;
               },
               400, -1.0f, 1e-3f},
        Family{"scales", [](FaceShapeValues& v) { v.smallFaceAdjust = v.headShrinkAdjust = 0.5f; }, 400, -1.0f,
               1e-3f},
        Family{"eyes",
               [](FaceShapeValues& v) {
                 v.eyeSizeLeft = v.eyeSizeRight = 0.6f;
                 v.eyeDistanceLeft = v.eyeDistanceRight = 0.5f;
                 v.eyeTiltLeft = v.eyeTiltRight = 0.5f;
                 v.eyePositionLeft = v.eyePositionRight = -0.4f;
               },
               399, -1.0f, 1e-3f, 16},
        Family{"brows",
               [](FaceShapeValues& v) {
                 v.browDistanceLeft = v.browDistanceRight = 0.6f;
                 v.browPositionLeft = v.browPositionRight = 0.5f;
                 v.browShapeLeft = v.browShapeRight = 0.7f;
               },
               399, 0.5f, 1e-3f},
        // A brow turns about its mask's centroid taken at pixel indices while
        // pixels are weighed at their centres: the pivots of the two brows
        // sit half a pixel off their mirror, worth θ × 1 px.
        Family{"browTilt", [](FaceShapeValues& v) { v.browTiltLeft = v.browTiltRight = 0.5f; }, 399, 0.5f, 0.09f},
        Family{"nose",
               [](FaceShapeValues& v) {
                 v.noseSizeAdjust = v.noseHeightAdjust = v.noseBridgeAdjust = 0.6f;
                 v.noseAlaAdjust = v.noseTipAdjust = 0.6f;
               },
               399, -1.0f, 1e-3f, 6},
        Family{"mouth",
               [](FaceShapeValues& v) { v.mouthSizeAdjust = v.mouthWidthAdjust = v.mouthUdAdjust = 0.6f; }, 399,
               -1.0f, 1e-3f, 8}),
    [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

// A point where the slider must move the content and points of other
// features where it must not.
struct Confinement {
  const char* name;
  std::function<void(FaceShapeValues&)> set;
  std::pair<int, int> moves;
  std::vector<std::pair<int, int>> still;
};

class OwnRegion : public FaceDisplacement, public ::testing::WithParamInterface<Confinement> {};

TEST_P(OwnRegion, EachSliderMovesOnlyItsOwnFeature) {
  const Confinement& c = GetParam();
  const auto masks = testing::make_masks(0.5f);
  FaceShapeValues v;
  c.set(v);
  const auto f = run(v, &masks);
  ASSERT_TRUE(f);
  // The two limits are far apart on purpose: the slider's own point must move by more than 0.3 px,
  // while a trace below 0.02 px is tolerated elsewhere, as fades need not reach exactly zero.
  EXPECT_GT(magnitude_at(*f, c.moves.first, c.moves.second), 0.3f);
  for (const auto& [x, y] : c.still) EXPECT_LT(magnitude_at(*f, x, y), 0.02f) << x << "," << y;
}

// Left and right points pair up about x = 200, for example 172 + 228 = 400. The nose and mouth
// points lie 8 and 18 px off that axis, because a symmetric widening moves nothing sideways on the
// axis itself.
const std::pair<int, int> kLeftEye{172, 190}, kRightEye{228, 190}, kLeftBrow{158, 160}, kRightBrow{242, 160},
    kNose{192, 250}, kMouth{182, 292}, kLeftJaw{112, 300}, kRightJaw{288, 300};

// One value is set per case, so the movement can only come from it. browTiltLeft is probed at x =
// 138, 20 px out from kLeftBrow, since a turn hardly moves content near its pivot. The one-sided
// contour cases list the mirrored twin among the still points, such as (304, 240) for (96, 240).
INSTANTIATE_TEST_SUITE_P(
    Sliders, OwnRegion,
    ::testing::Values(
        Confinement{"eyeSizeLeft", [](FaceShapeValues& v) { v.eyeSizeLeft = 1; }, kLeftEye,
                    {kRightEye, kRightBrow, kNose, kMouth}},
        Confinement{"eyePositionRight", [](FaceShapeValues& v) { v.eyePositionRight = 1; }, kRightEye,
                    {kLeftEye, kNose, kMouth}},
        Confinement{"browTiltLeft", [](FaceShapeValues& v) { v.browTiltLeft = 1; }, {138, 160},
                    {kRightBrow, kLeftEye, kRightEye, kNose}},
        Confinement{"browDistanceLeft", [](FaceShapeValues& v) { v.browDistanceLeft = 1; }, kLeftBrow,
                    {kRightBrow, kNose, kMouth}},
        Confinement{"browPositionRight", [](FaceShapeValues& v) { v.browPositionRight = 1; }, kRightBrow,
                    {kLeftBrow, kNose, kMouth}},
        Confinement{"noseSizeAdjust", [](FaceShapeValues& v) { v.noseSizeAdjust = 1; }, kNose,
                    {kLeftEye, kRightEye, kMouth, kLeftJaw}},
        Confinement{"mouthWidthAdjust", [](FaceShapeValues& v) { v.mouthWidthAdjust = 1; }, kMouth,
                    {kNose, kLeftEye, kLeftJaw, kRightJaw}},
        Confinement{"cheekboneLeft", [](FaceShapeValues& v) { v.cheekboneLeft = 1; }, {96, 240},
                    {{304, 240}, kLeftEye, kNose, kMouth}},
        Confinement{"jawlineRight", [](FaceShapeValues& v) { v.jawlineRight = 1; }, {290, 295},
                    {{110, 295}, kNose, kMouth}},
        Confinement{"pointedChinLeft", [](FaceShapeValues& v) { v.pointedChinLeft = 1; }, {150, 318},
                    {{250, 318}, kNose, kLeftEye}},
        Confinement{"philtrumAdjust", [](FaceShapeValues& v) { v.philtrumAdjust = 1; }, {200, 300},
                    {kLeftEye, kRightEye, kLeftBrow}}),
    [](const ::testing::TestParamInfo<Confinement>& info) { return std::string(info.param.name); });

// The skin is a line one pixel wide, giving one boundary point per row. It starts at row 100, well
// above the band, so rows 100 to 183 also show that points outside the band are not counted.
TEST(SkinContour, TenBoundaryPointsInTheBandAreTooFewElevenAreEnough) {
  const auto lm = testing::make_face().points();  // band: 197 − 13.3 … 330 + 13.3
  auto line_to = [&](std::size_t last_row) {
    FloatMask skin(400, 400);
    for (std::size_t y = 100; y <= last_row; ++y) skin.at(y, 200) = 1.0f;
    return skin_contour_points(skin, lm);
  };
  EXPECT_FALSE(line_to(193));  // rows 184 … 193 in the band
  const auto eleven = line_to(194);
  ASSERT_TRUE(eleven);
  EXPECT_EQ(eleven->size(), 11u);
  // Row 183 lies above the band's start at 183.7, so the first point kept is in row 184.
  EXPECT_EQ(eleven->front().y, 184.0f);
}

// On a mask that is skin throughout, the outline is a frame two pixels in from the border. Its top
// and bottom edges fall outside the band, which leaves only columns 2 and 397 of 0 … 399.
TEST(SkinContour, ClosingClearsTheImageBorderSoTheOutlineRunsTwoPixelsIn) {
  const auto lm = testing::make_face().points();
  const FloatMask skin(400, 400, 1.0f);
  const auto c = skin_contour_points(skin, lm);
  ASSERT_TRUE(c);
  for (const Vec2& p : *c) EXPECT_TRUE(p.x == 2.0f || p.x == 397.0f) << p.x << "," << p.y;
}

TEST(FeaturesMask, UnionOfBrowsEyesAndGlassesOrNothing) {
  const auto masks = testing::make_masks(0.5f);
  const auto f = features_mask(masks, 400, 400);
  ASSERT_TRUE(f);
  // at() takes row before column, the reverse of the (x, y) pairs above: this is pixel (158, 160),
  // the same spot as kLeftBrow.
  EXPECT_EQ(f->at(160, 158), 1.0f);  // class 3 brow
  EXPECT_EQ(f->at(190, 240), 1.0f);  // class 4 eye
  EXPECT_EQ(f->at(250, 200), 0.0f);  // skin alone does not count
  // With none of the feature classes present the result is none and not a mask of zeros, so the
  // caller passes a null mask on.
  EXPECT_FALSE(features_mask(testing::make_masks(0.5f, {1}), 400, 400));
}

}  // namespace
}  // namespace zv::face_slimming
