#include <gtest/gtest.h>

#include "service/optimal_group_photo/ogp_clone_stroke_geometry.h"
#include "service/optimal_group_photo/ogp_smart_replace_region.h"

namespace zv::ogp {
namespace {

OgpFaceModel roiFaceWithKeyPoints(std::initializer_list<QPointF> points) {
  OgpFaceModel f;
  f.x = 90, f.y = 90, f.width = 60, f.height = 70;
  std::optional<double>* keySlots[][2] = {{&f.leftEyeX, &f.leftEyeY},
                                       {&f.rightEyeX, &f.rightEyeY},
                                       {&f.noseX, &f.noseY},
                                       {&f.leftMouthX, &f.leftMouthY},
                                       {&f.rightMouthX, &f.rightMouthY}};
  int i = 0;
  for (const QPointF& p : points) {
    *keySlots[i][0] = p.x();
    *keySlots[i][1] = p.y();
    ++i;
  }
  return f;
}

const OgpFaceModel kRoiFivePoints =
    roiFaceWithKeyPoints({{100, 100}, {140, 100}, {120, 120}, {105, 140}, {135, 140}});

TEST(OgpSmartReplaceRegion, PasteRegionsOfKnownFaces) {
  struct Case {
    const char* name;
    OgpFaceModel target;
    qint64 w, h;
    bool preview;
    OgpRoi expected;
  };
  const Case cases[] = {
      {"five points", kRoiFivePoints, 1000, 1000, false, {72, 60, 168, 157}},
      {"five points, preview of 4000 x 3000", kRoiFivePoints, 4000, 3000, true, {54, 45, 126, 117.75}},
      {"eyes only", roiFaceWithKeyPoints({{100, 100}, {140, 100}}), 1000, 1000, false, {72, 40, 168, 137}},
      // Clamped at the right edge, 28 wide: it keeps the 28 pixels left.
      {"near the right edge", kRoiFivePoints, 100, 1000, false, {72, 60, 100, 157}},
      // Nothing left at the edge: at least one pixel.
      {"at the very edge", kRoiFivePoints, 72, 1000, false, {72, 60, 73, 157}},
      // A 14 by 14 crop widens to 32 on both sides.
      {"tiny face", roiFaceWithKeyPoints({{500, 500}, {504, 500}, {502, 502}}), 1000, 1000, false,
       {495, 493, 527, 525}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto roi = c.preview ? ogpSmartReplacePasteRoiPreview(c.h, c.w, std::nullopt, c.target, 2.3)
                               : ogpSmartReplacePasteRoiOriginal(c.h, c.w, std::nullopt, c.target, 2.3);
    ASSERT_TRUE(roi);
    EXPECT_DOUBLE_EQ(roi->left, c.expected.left);
    EXPECT_DOUBLE_EQ(roi->top, c.expected.top);
    EXPECT_DOUBLE_EQ(roi->right, c.expected.right);
    EXPECT_DOUBLE_EQ(roi->bottom, c.expected.bottom);
  }
}

TEST(OgpSmartReplaceRegion, CropCentreSideAndAxis) {
  const OgpCropRect five = ogpCropRectFromPoints(ogpFaceLandmarkPoints(kRoiFivePoints), 2.3);
  EXPECT_DOUBLE_EQ(five.side, 92);
  EXPECT_DOUBLE_EQ(five.angle, 0);
  EXPECT_DOUBLE_EQ(five.centre.x(), 120);
  EXPECT_DOUBLE_EQ(five.centre.y(), 108.5);

  const OgpCropRect eyes = ogpCropRectFromPoints({{100, 100}, {140, 100}}, 2.3);
  EXPECT_DOUBLE_EQ(eyes.centre.y(), 88.5);

  // A face known by its box: the axis runs from the top edge's middle to
  // the bottom-right corner, so it leans right and the angle is negative.
  OgpFaceModel boxOnly;
  boxOnly.x = 0, boxOnly.y = 0, boxOnly.width = 40, boxOnly.height = 40;
  const QList<QPointF> corners = ogpFaceLandmarkPoints(boxOnly);
  ASSERT_EQ(corners.size(), 4);
  EXPECT_NEAR(ogpCropRectFromPoints(corners, 1).angle, -std::atan2(20.0, 40.0), 1e-12);

  // Reference points closer than 0.001 give the downward axis.
  EXPECT_DOUBLE_EQ(ogpCropRectFromPoints({{10, 10}, {10.0004, 10}, {10.0002, 10.0001}}, 2).angle, 0);
}

TEST(OgpSmartReplaceRegion, DonorGivesTheAngleOnlyWithTwoPoints) {
  OgpFaceModel tilted = roiFaceWithKeyPoints({{100, 100}, {140, 140}, {110, 130}});
  const auto upright = ogpSmartReplacePasteRoiOriginal(1000, 1000, std::nullopt, kRoiFivePoints, 2.3);
  const auto turned = ogpSmartReplacePasteRoiOriginal(1000, 1000, tilted, kRoiFivePoints, 2.3);
  ASSERT_TRUE(upright && turned);
  // A turned square covers more.
  EXPECT_LT(turned->left, upright->left);
  EXPECT_GT(turned->right, upright->right);

  // One eye is too few: the donor falls back to its (empty) box, whose
  // corners coincide and give the upright axis.
  OgpFaceModel onePoint;
  onePoint.leftEyeX = 500, onePoint.leftEyeY = 500;
  EXPECT_EQ(ogpSmartReplacePasteRoiOriginal(1000, 1000, onePoint, kRoiFivePoints, 2.3), upright);
}

TEST(OgpSmartReplaceRegion, DabCentresFollowThePathAtHalfTheRadius) {
  EXPECT_TRUE(cloneStrokeDabCenters({}, 10).isEmpty());
  const QList<QPointF> line{{0, 0}, {3, 0}, {3, 0}, {3, 4}};
  // Spacing 2: dabs at 0 and 2 on the first segment, 1 carried, then at 1
  // and 3 along the second; the last point falls between.
  EXPECT_EQ(cloneStrokeDabCenters(line, 4), (QList<QPointF>{{0, 0}, {2, 0}, {3, 1}, {3, 3}}));
  EXPECT_EQ(cloneStrokeDabCenters(line, 0), line);
  OgpCloneStampStroke odd;
  odd.points = {1, 2, 3, 4, 5};
  EXPECT_EQ(cloneStrokePoints(odd), (QList<QPointF>{{1, 2}, {3, 4}}));
}

TEST(OgpSmartReplaceRegion, StrokesTouchingTheGrownRegionArePruned) {
  const OgpRoi region{100, 100, 200, 200};
  auto stroke = [](QList<float> points, double radius, int seq) {
    OgpCloneStampStroke s;
    s.points = std::move(points);
    s.brushRadius = radius;
    s.commitSeq = seq;
    return s;
  };
  const QList<OgpCloneStampStroke> strokes{
      stroke({50, 95, 250, 95}, 8, 1),   // passes above, within its radius
      stroke({50, 80, 250, 80}, 8, 2),   // passes farther above
      stroke({150, 150}, 1, 3),          // a single dab inside
      stroke({}, 50, 4),                 // no points touch nothing
      stroke({195, 205, 195, 205}, 5, 5) // exactly on the grown bottom edge: outside
  };
  const QList<OgpCloneStampStroke> kept = ogpPruneCloneStrokesInRoi(strokes, region);
  QList<int> seqs;
  for (const auto& s : kept) seqs << s.commitSeq;
  EXPECT_EQ(seqs, (QList<int>{2, 4, 5}));
  EXPECT_EQ(ogpPruneCloneStrokesInRoi(strokes, OgpRoi{100, 100, 100, 200}), strokes);
}

}  // namespace
}  // namespace zv::ogp
