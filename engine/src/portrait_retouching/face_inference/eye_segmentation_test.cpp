/*
 * Checks the eye masks from the model's raw values to the blurred planes. Hand-made contours and
 * iris points with round coordinates make the expected rows, columns and radii easy to work out,
 * while synthetic faces supply realistic eyes for comparisons of whole planes. The boxed masks are
 * held against a blur over the full image, which must agree exactly, including where an eye is cut
 * by the image corner. Running the model itself is not exercised; the checks on its input and
 * output are.
 */
#include "portrait_retouching/face_inference/eye_segmentation.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "portrait_retouching/face_inference/testing/synthetic_mesh.hpp"

namespace zv::eye_segmentation {
namespace {

using face_inference_testing::synthetic_face_points;

// The other points, the iris included, sit at (−100, −100). The iris circle there has radius 2 and
// reaches no pixel, so it cannot disturb the opening. Just the first eye's contour is filled in,
// so the result goes with kEyeFirstContour.
std::vector<ImagePoint> points_with_contour(const std::array<ImagePoint, 16>& contour) {
  std::vector<ImagePoint> points(kMeshPoints, ImagePoint{-100, -100});
  for (std::size_t k = 0; k < 16; ++k) points[kEyeFirstContour[k]] = contour[k];
  return points;
}

// 16 points going once around the polygon through `corners`, evenly split
// over its sides.
std::array<ImagePoint, 16> polygon16(const std::array<ImagePoint, 4>& corners) {
  std::array<ImagePoint, 16> out;
  for (std::size_t side = 0; side < 4; ++side) {
    const ImagePoint a = corners[side], b = corners[(side + 1) % 4];
    for (std::size_t j = 0; j < 4; ++j) {
      // t runs over 0, 0.25, 0.5 and 0.75; a side's end corner is the next side's first point, so
      // none is doubled. From (20, 10) to (30, 20) the points are (20, 10), (22.5, 12.5), (25, 15)
      // and (27.5, 17.5).
      const float t = float(j) / 4.0f;
      out[side * 4 + j] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }
  }
  return out;
}

std::vector<std::size_t> filled_columns(const BoxedMask& m, uint32_t row) {
  std::vector<std::size_t> cols;
  // Scans the full image width and not just the mask's box, so a pixel lit in the wrong place is
  // found too.
  for (uint32_t x = 0; x < m.image_width; ++x)
    if (m.at(row, x) > 0) cols.push_back(x);
  return cols;
}

TEST(FaceMesh, InputAndOutputChecksUseTheUsersTexts) {
  // The data fits the stated 255 × 256, so it is the side that gets refused.
  Rgb8Image wrong{255, 256, std::vector<uint8_t>(255 * 256 * 3)};
  auto in = face_mesh_input(wrong);
  ASSERT_FALSE(in.ok());
  EXPECT_EQ(in.message(), "输入图像必须是256x256，当前: 255x256");

  Rgb8Image crop{256, 256, std::vector<uint8_t>(256 * 256 * 3, 0)};
  crop.data[3 * (2 * 256 + 5) + 1] = 255;  // green of pixel (x 5, y 2)
  auto tensor = face_mesh_input(crop);
  ASSERT_TRUE(tensor.ok());
  EXPECT_EQ(tensor->size(), 256u * 256 * 3);
  // The tensor keeps the crop's order, rows first with the three channels together: this is index
  // 517 · 3 + 1 = 1552.
  EXPECT_FLOAT_EQ((*tensor)[(2 * 256 + 5) * 3 + 1], 1.0f);

  // 1404 is 468 × 3, a whole number of points, so the total itself must be tested and not just
  // divisibility by 3.
  auto short_out = mesh_points_from_output(std::vector<float>(1404, 0.0f));
  ASSERT_FALSE(short_out.ok());
  EXPECT_EQ(short_out.message(), "输出长度错误: 1404 != 1434");
  std::vector<float> values(1434);
  // Each value equals its index, so a point's coordinates tell where they were read: 477 · 3 =
  // 1431.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = float(i);
  auto points = mesh_points_from_output(values);
  ASSERT_TRUE(points.ok());
  ASSERT_EQ(points->size(), 478u);
  EXPECT_EQ((*points)[477].x, 1431.0f);
  EXPECT_EQ((*points)[477].z, 1433.0f);
}

TEST(EyeAspectRatio, RatioAndOpennessRamp) {
  std::vector<ImagePoint> p(kMeshPoints);
  // Corners 10 apart; lid pairs 2·ear·10 apart.
  auto with_ear = [&](float ear) {
    p[362] = {0, 0}, p[263] = {10, 0};
    // Both lid gaps are 10 · ear and the corners are 10 apart, so the ratio is 20 · ear / 20 =
    // ear.
    p[386] = {3, -ear * 5}, p[374] = {3, ear * 5};
    p[387] = {7, -ear * 5}, p[373] = {7, ear * 5};
    return eye_aspect_ratio(p, kEyeFirstEarPoints);
  };
  struct Case {
    float ear;
    bool open;
    float weight;
  };
  // At 0.15 the eye counts as open with weight 0, so being open and having a weight above 0 are
  // separate things. At 0.2 the weight is 0.05 / 0.1 = 0.5.
  for (const Case& c : {Case{0.1f, false, 0.0f}, Case{0.15f, true, 0.0f}, Case{0.2f, true, 0.5f},
                        Case{0.3f, true, 1.0f}}) {
    SCOPED_TRACE(c.ear);
    const float ear = with_ear(c.ear);
    EXPECT_NEAR(ear, c.ear, 1e-6f);
    EXPECT_EQ(ear >= kEyeOpenThreshold, c.open);
    EXPECT_NEAR(eye_openness(ear), c.weight, 1e-5f);
  }
  // Corners that meet give 0 whatever the lids do.
  p[263] = p[362];
  // The lids are still 3 apart from the last case, so without the guard this would divide by 0.
  EXPECT_EQ(eye_aspect_ratio(p, kEyeFirstEarPoints), 0.0f);
}

TEST(EyeMasks, ScanlineCountsVerticesByTheHalfOpenRule) {
  // A diamond: top vertex (20, 10) is a local minimum of y, bottom (20, 30) a
  // local maximum, the side vertices are passed monotonically.
  const auto points = points_with_contour(polygon16({{{20, 10}, {30, 20}, {20, 30}, {10, 20}}}));
  const EyeSources src = eye_source_masks(64, 48, points, kEyeFirstContour, kEyeFirstIris);
  // Both edges leaving the top vertex cross row 10 at x = 20, which makes a span of one pixel. At
  // row 30 both edges exclude their lower end, so there is no crossing and the row stays empty.
  EXPECT_EQ(filled_columns(src.opening, 10), std::vector<std::size_t>{20});
  EXPECT_TRUE(filled_columns(src.opening, 30).empty());
  // Each side vertex belongs to the edge below it and not to the one above, so row 20 has exactly
  // the crossings 10 and 30. Counted twice, they would pair up as 10–10 and 30–30 and leave the
  // middle unfilled.
  const auto middle = filled_columns(src.opening, 20);
  ASSERT_FALSE(middle.empty());
  EXPECT_EQ(middle.front(), 10u);
  EXPECT_EQ(middle.back(), 30u);
  EXPECT_EQ(middle.size(), 21u);
}

TEST(EyeMasks, CrossingsOutsideTheImageAreClampedBeforeFilling) {
  struct Case {
    float x0, x1;
    std::size_t first, last;
  };
  // 40 columns: straddling the left edge, wholly left, straddling the right
  // edge, wholly right.
  for (const Case& c : {Case{-10, 5, 0, 5}, Case{-20, -5, 0, 0}, Case{30, 50, 30, 39}, Case{45, 60, 39, 39}}) {
    SCOPED_TRACE(c.x0);
    // The rectangle covers rows 5 to 15 and is read at row 10, well away from its level sides,
    // which give no crossings.
    const auto points = points_with_contour(polygon16({{{c.x0, 5}, {c.x1, 5}, {c.x1, 15}, {c.x0, 15}}}));
    const EyeSources src = eye_source_masks(40, 30, points, kEyeFirstContour, kEyeFirstIris);
    const auto cols = filled_columns(src.opening, 10);
    // Holds for the rectangles wholly outside as well: their spans collapse onto the border column
    // instead of vanishing.
    ASSERT_FALSE(cols.empty());
    EXPECT_EQ(cols.front(), c.first);
    EXPECT_EQ(cols.back(), c.last);
  }
}

TEST(EyeMasks, IrisDiskReachesTwoPixelsBeyondItsPoints) {
  std::vector<ImagePoint> p(kMeshPoints);
  // All four points are 5 from (20, 20), so σ is 0 and the smallest margin applies: 5 + 2 = 7.
  // Point 473 stays at (0, 0), which would shift the centre if it were read.
  p[474] = {25, 20}, p[475] = {20, 25}, p[476] = {15, 20}, p[477] = {20, 15};
  const IrisCircle c = fit_iris(p, kEyeFirstIris);
  EXPECT_FLOAT_EQ(c.cx, 20.0f);
  EXPECT_FLOAT_EQ(c.cy, 20.0f);
  EXPECT_FLOAT_EQ(c.radius, 7.0f);
  // Uneven radii 6, 2, 6, 2 (σ = 2) widen the margin to 2σ = 4.
  p[474] = {26, 20}, p[475] = {20, 22}, p[476] = {14, 20}, p[477] = {20, 18};
  const IrisCircle u = fit_iris(p, kEyeFirstIris);
  EXPECT_NEAR(u.radius, 6.0f + 4.0f, 1e-5f);
}

TEST(EyeMasks, WhiteExcludesTheDiskAndTheOpeningIgnoresIt) {
  auto points = synthetic_face_points(100, 100, 200);
  const EyeSources with_iris = eye_source_masks(200, 200, points, kEyeFirstContour, kEyeFirstIris);
  // The five points coincide, so the moved disk has radius 2. The first result was computed before
  // this change and keeps the disk on the eye.
  for (std::size_t k = 0; k < 5; ++k) points[kEyeFirstIris[k]] = {5, 190};  // iris moved far away
  const EyeSources moved = eye_source_masks(200, 200, points, kEyeFirstContour, kEyeFirstIris);
  EXPECT_EQ(with_iris.opening.to_image(), moved.opening.to_image());
  const FloatMask white = with_iris.white.to_image(), iris = with_iris.iris.to_image();
  std::size_t covered = 0;
  for (std::size_t i = 0; i < white.values.size(); ++i)
    if (iris.values[i] == 1.0f) {
      EXPECT_EQ(white.values[i], 0.0f);
      ++covered;
    }
  // Makes sure the disk lay on the image; with no covered pixel the loop would check nothing.
  EXPECT_GT(covered, 20u);
}

TEST(EyeMasks, BoxedMasksEqualTheWholePlaneBlurOfTheirSources) {
  // Two eyes: one in the middle, one cut by the top-left corner.
  for (const auto& [cx, cy] : {std::pair{100.0f, 90.0f}, std::pair{12.0f, 14.0f}}) {
    SCOPED_TRACE(cx);
    const auto points = synthetic_face_points(cx, cy, 160);
    const EyeSources src = eye_source_masks(180, 150, points, kEyeSecondContour, kEyeSecondIris);
    const EyeMasks eye = build_eye_masks(180, 150, points, kEyeSecondContour, kEyeSecondIris, 0.4f, true, 1.0f);
    // Rows come first here, while the calls above take width before height: 150 rows and 180
    // columns.
    const PixelBox all{0, 149, 0, 179};
    // Exact equality is fair because both ways add the same window in the same order and divide by
    // the same pixel count, at the cut corner too.
    EXPECT_EQ(eye.white_mask.to_image(), box_blur_region(src.white.to_image(), 3, all));
    EXPECT_EQ(eye.iris_mask.to_image(), box_blur_region(src.iris.to_image(), 2, all));
    EXPECT_EQ(eye.opening_mask.to_image(), box_blur_region(src.opening.to_image(), 3, all));
    // Rules out that the comparisons above matched two all-zero planes.
    EXPECT_FALSE(eye.opening_mask.empty());
  }
}

TEST(EyeMasks, ClosedEyeHasZeroMasksOfTheImageSize) {
  const auto points = synthetic_face_points(50, 50, 80);
  // The eye is closed because the caller says so; the ratio 0.12 is just handed through.
  const EyeMasks eye = build_eye_masks(120, 90, points, kEyeFirstContour, kEyeFirstIris, 0.12f, false, 0.0f);
  EXPECT_FALSE(eye.open);
  EXPECT_EQ(eye.aspect_ratio, 0.12f);
  EXPECT_EQ(eye.openness, 0.0f);
  for (const BoxedMask* m : {&eye.white_mask, &eye.iris_mask, &eye.opening_mask}) {
    EXPECT_EQ(m->to_image(), FloatMask(90, 120));
    // The zero planes come from the image size alone, with no values stored.
    EXPECT_EQ(m->bytes(), 0u);
  }
}

TEST(BoxBlurRegion, MeansOverTheClippedWindow) {
  FloatMask m(40, 40);
  m.at(20, 20) = 1.0f;
  // The region is one pixel, grown by 3 to rows and columns 17 to 23. The loop below goes two
  // pixels further on each side, to see the mask return to 0.
  const FloatMask b = box_blur_region(m, 3, {20, 20, 20, 20});
  for (std::size_t y = 15; y <= 25; ++y)
    for (std::size_t x = 15; x <= 25; ++x) {
      const bool inside = y >= 17 && y <= 23 && x >= 17 && x <= 23;
      EXPECT_FLOAT_EQ(b.at(y, x), inside ? 1.0f / 49.0f : 0.0f) << y << "," << x;
    }
  FloatMask corner(40, 40);
  corner.at(0, 0) = 1.0f;
  const FloatMask c = box_blur_region(corner, 3, {0, 0, 0, 0});
  // The window of (0, 0) is cut to rows and columns 0 to 3, so the lone 1 is divided by 16. That
  // of (3, 3) is the full 0 to 6, which still holds the lit pixel, so it is divided by 49.
  EXPECT_FLOAT_EQ(c.at(0, 0), 1.0f / 16.0f);
  EXPECT_FLOAT_EQ(c.at(3, 3), 1.0f / 49.0f);
  EXPECT_EQ(c.at(4, 0), 0.0f);  // outside the grown region
}

}  // namespace
}  // namespace zv::eye_segmentation
