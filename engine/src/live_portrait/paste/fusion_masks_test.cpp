/*
 * Tests the mask builders and the fusion blend that consumes such masks. Template pixels are
 * checked first, then the warp through an identity matrix, so that a region pixel can be compared
 * with a known template value. The borrowed-roll test compares against a mask built step by step
 * from the same geometry calls, and the blend tests use flat colours so that results can be worked
 * out by hand.
 */
#include "live_portrait/paste/fusion_masks.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/image/image_test_fixtures.hpp"
#include "live_portrait/paste/testing/paste_fixtures.hpp"
#include "live_portrait/paste/fusion_layer.hpp"

namespace zv::live_portrait {
namespace {

using paste_testing::kIdentityRows;
using paste_testing::solid;
using paste_testing::uniform_mask;

TEST(MaskTemplate, GoldenPixels) {
  const Rgb8Image& t = mask_template_rgb();
  ASSERT_EQ(t.width, 512u);
  ASSERT_EQ(t.height, 512u);
  struct Case {
    uint32_t x, y;
    uint8_t want;
  };
  // Taken along the ramp, on the borders and at the corners: x = 8 lies 8 pixels outside the
  // square, giving floor(127.5) = 127, and x = 497 lies 1 outside, giving floor(239.06) = 239.
  const Case cases[] = {{256, 256, 255}, {8, 256, 127}, {0, 256, 0},  {511, 256, 15}, {5, 5, 7},
                        {256, 0, 0},     {256, 511, 15}, {16, 16, 255}, {496, 496, 255}, {511, 511, 0},
                        {497, 256, 239}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    const uint8_t* p = testing_image::px(t, c.x, c.y);
    EXPECT_EQ(p[0], c.want);
    EXPECT_EQ(p[1], c.want);
    EXPECT_EQ(p[2], c.want);
  }
}

TEST(WarpMaskToRoi, ChannelSumBecomesTheMaskValue) {
  // Grey 128 sums to 384, and 384 / 765 is about 0.50196.
  for (auto [grey, want] : {std::pair{uint8_t(255), 1.0f}, std::pair{uint8_t(128), 0.50196f}}) {
    auto m = warp_mask_to_roi(solid(512, 512, grey), 10, 10, 8, 6, kIdentityRows);
    ASSERT_TRUE(m.ok());
    ASSERT_EQ(m->values.size(), 8u * 6 * 3);
    for (float v : m->values) EXPECT_NEAR(v, want, 1e-4);
  }
  // Template through the identity: region pixel (x, y) is template (x, y).
  auto t = warp_template_mask_to_roi(0, 250, 20, 1, kIdentityRows);
  ASSERT_TRUE(t.ok());
  EXPECT_NEAR(t->values[8 * 3], 127.0f / 255.0f, 1e-6);
  EXPECT_EQ(t->values[0], 0.0f);
}

// Spreads 106 points over nearly a full turn of a 60 × 80 ellipse, then turns the shape by `angle`
// radians about its centre and moves it to (cx, cy).
std::vector<Point2f> turned_face(float angle, float cx, float cy) {
  std::vector<Point2f> p(106);
  for (std::size_t i = 0; i < p.size(); ++i) {
    const float t = float(i) * 0.0592f;
    p[i] = {60 * std::cos(t), 80 * std::sin(t)};
  }
  // These groups replace their ellipse points with two marks level with each other at angle 0 and
  // one centred below them, giving the face a definite direction.
  for (std::size_t i : {33, 35, 39, 40}) p[i] = {-25, -20};
  for (std::size_t i : {87, 89, 93, 94}) p[i] = {25, -20};
  for (std::size_t i : {52, 61}) p[i] = {0, 40};
  const float c = std::cos(angle), s = std::sin(angle);
  // The new point is built before q is assigned, so both coordinates use the old q.x and q.y.
  for (Point2f& q : p) q = {cx + q.x * c - q.y * s, cy + q.x * s + q.y * c};
  return p;
}

TEST(BorrowedRollMask, SameFaceTwiceIsTheOrdinaryTemplateMask) {
  const auto face = turned_face(0.3f, 300, 260);
  auto rect = crop_rect_from_landmarks(face, 2.3f, kCropVerticalRatio);
  ASSERT_TRUE(rect.ok());
  const Mat3 to_crop = crop_matrix(rect->cx, rect->cy, rect->width, rect->roll, 512);
  auto ordinary = warp_template_mask_to_roi(60, 20, 480, 480, warp_rows(to_crop));
  auto borrowed = crop_aligned_face_borrowed_roll(face, face, 2.3f, 60, 20, 480, 480);
  ASSERT_TRUE(ordinary.ok() && borrowed.ok());
  // Exact equality is intended: with the same face twice, both paths feed identical numbers into
  // the same warp.
  EXPECT_EQ(ordinary->values, borrowed->values);
  // Another face's roll turns the mask but keeps its place and size.
  auto turned = crop_aligned_face_borrowed_roll(face, turned_face(-0.5f, 700, 100), 2.3f, 60, 20, 480, 480);
  ASSERT_TRUE(turned.ok());
  EXPECT_NE(turned->values, ordinary->values);
  // Subtracting the region's origin (60, 20) turns the canvas centre into a region index. The
  // crop's centre falls well inside the template's full square at any roll, so its mask must stay
  // 1.
  const std::size_t centre = (std::size_t(rect->cy - 20) * 480 + std::size_t(rect->cx - 60)) * 3;
  EXPECT_EQ(turned->values[centre], 1.0f);
  // 23 reads as a percentage (1.5 + 1.3 × 0.23), 2.0 as a factor.
  auto pct = crop_aligned_face_borrowed_roll(face, face, 23.0f, 60, 20, 480, 480);
  auto plain = crop_aligned_face_borrowed_roll(face, face, 1.5f + 1.3f * 0.23f, 60, 20, 480, 480);
  ASSERT_TRUE(pct.ok() && plain.ok());
  EXPECT_EQ(pct->values, plain->values);
  EXPECT_FALSE(crop_aligned_face_borrowed_roll(face, std::span(face).first(50), 2.3f, 0, 0, 8, 8).ok());
}

TEST(ApplyFusionLayer, PatchPlusEarlierEditsUnderTheMask) {
  const Rgb8Image base = solid(20, 10, 100);
  Rgb8Image edited = base;
  for (std::size_t i = 0; i < edited.data.size(); ++i) edited.data[i] = 130;  // an earlier layer: +30
  const Rgb8Image patch = solid(4, 4, 160);
  struct Case {
    const char* name;
    Rgb8Image canvas;
    float m;
    uint8_t want;
  };
  // Wanted values are 160 + (130 − 100) × (1 − m) on the edited canvas: 190 at m = 0, 175 at 0.5
  // and 160 at 1.
  const Case cases[] = {
      {"m 0 on the base takes the patch", base, 0.0f, 160},
      {"m 0 keeps the earlier edit", edited, 0.0f, 190},
      {"m 1 is the patch", edited, 1.0f, 160},
      {"m 0.5 halves the earlier edit", edited, 0.5f, 175},
      {"m above 1 counts as 1", edited, 7.0f, 160},
      {"NaN mask counts as 0", edited, NAN, 190},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rgb8Image canvas = c.canvas;
    ASSERT_TRUE(apply_fusion_layer(canvas, patch, base, 3, 2, 4, 4, uniform_mask(4, 4, c.m).view()).ok());
    // The region spans x 3..6 and y 2..5. Two opposite corners must be blended, while the pixels
    // just right of it and just below it must keep their old value.
    EXPECT_EQ(testing_image::px(canvas, 3, 2)[0], c.want);
    EXPECT_EQ(testing_image::px(canvas, 6, 5)[1], c.want);
    EXPECT_EQ(testing_image::px(canvas, 7, 5)[0], c.canvas.data[0]);
    EXPECT_EQ(testing_image::px(canvas, 3, 6)[0], c.canvas.data[0]);
  }
  // A canvas-sized patch is read at the region's canvas position.
  Rgb8Image big = solid(20, 10, 0);
  // Marks the red byte of pixel (5, 3), which is region pixel (1, 1). Indexing the patch from the
  // region's corner instead would miss it.
  big.data[(3 * 20 + 5) * 3] = 77;
  Rgb8Image canvas = base;
  ASSERT_TRUE(apply_fusion_layer(canvas, big, base, 4, 2, 4, 4, uniform_mask(4, 4, 1.0f).view()).ok());
  EXPECT_EQ(testing_image::px(canvas, 5, 3)[0], 77);
  EXPECT_EQ(testing_image::px(canvas, 4, 2)[0], 0);
}

TEST(ApplyFusionLayer, MismatchesLeaveTheCanvasAndTheEdgeCutsTheRegion) {
  const Rgb8Image base = solid(30, 10, 100);
  // Large enough for the cases below, so a skipped layer cannot be blamed on the mask.
  const FaceMask ones = uniform_mask(50, 4, 1.0f);
  struct Case {
    const char* name;
    Rgb8Image base, patch;
    uint32_t x, w, h;
  };
  const Case unchanged[] = {
      {"base of another size", solid(31, 10, 100), solid(4, 4, 9), 0, 4, 4},
      {"zero width", base, solid(0, 4, 9), 0, 0, 4},
      {"zero height", base, solid(4, 0, 9), 0, 4, 0},
      {"patch of neither size", base, solid(5, 4, 9), 0, 4, 4},
      {"region past the canvas", base, solid(4, 4, 9), 30, 4, 4},
  };
  for (const Case& c : unchanged) {
    SCOPED_TRACE(c.name);
    Rgb8Image canvas = base;
    ASSERT_TRUE(apply_fusion_layer(canvas, c.patch, c.base, c.x, 0, c.w, c.h, ones.view()).ok());
    EXPECT_EQ(canvas.data, base.data);
  }
  // x = width − 10 and w = 50: only the 10 columns inside are blended.
  Rgb8Image canvas = base;
  ASSERT_TRUE(apply_fusion_layer(canvas, solid(50, 4, 9), base, 20, 0, 50, 4, ones.view()).ok());
  EXPECT_EQ(testing_image::px(canvas, 19, 0)[0], 100);
  for (uint32_t x = 20; x < 30; ++x) EXPECT_EQ(testing_image::px(canvas, x, 3)[0], 9);
  EXPECT_EQ(testing_image::px(canvas, 25, 4)[0], 100);
  Rgb8Image short_mask = base;
  // Three mask columns cannot cover four region columns, which is an error, unlike the silent
  // skips above.
  EXPECT_FALSE(apply_fusion_layer(short_mask, solid(4, 4, 9), base, 0, 0, 4, 4, uniform_mask(3, 4, 1).view()).ok());
}

}  // namespace
}  // namespace zv::live_portrait
