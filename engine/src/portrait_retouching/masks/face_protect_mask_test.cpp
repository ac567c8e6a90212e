/*
 * Checks the mask from its plan down to single pixels: when there is none, how far the region
 * reaches, how overlapping faces merge, and that cutting into strips changes no value. The faces
 * are synthetic maps with simple affines, so the expected edges can be worked out by hand. The
 * last test leaves out the filters and compares the merged CPU region with a direct per-pixel
 * reference.
 */
#include "portrait_retouching/masks/face_protect_mask.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "common/image/masks/face_parsing_masks.hpp"
#include "common/log/log_capture.hpp"
#include "portrait_retouching/masks/face_protect_region.hpp"
#include "portrait_retouching/masks/testing/parsing_fixtures.hpp"

namespace zv::mask_utils {
namespace {

using zv::testing::flat_plane;
using zv::testing::parsing_plane;
using zv::testing::parsing_record;

bridge::FaceDetection face_with(bridge::FaceParsingData parsing) {
  bridge::FaceDetection f;
  f.faceParsing = std::move(parsing);
  return f;
}

// A plane of `fill` on the map square [lo, hi)² and 0 elsewhere.
bridge::FloatArray2D square(std::size_t lo, std::size_t hi, float fill) {
  return parsing_plane([=](std::size_t v, std::size_t u) { return u >= lo && u < hi && v >= lo && v < hi ? fill : 0.0f; });
}

TEST(FaceProtectMask, NothingToProtectGivesNone) {
  bridge::FaceDetection bare;
  // The plane is full and its class is listed, so only the affine can rule this face out.
  auto singular = parsing_record({{1, flat_plane(1)}}, 1.0f);
  singular.affine = {1e-4f, 0, 5, 0, 1e-4f, 5};  // det 1e-8
  struct Case {
    const char* name;
    std::vector<bridge::FaceDetection> faces;
  };
  // The first two cases stop at the empty list of parsings; the last two get past it and stop
  // because no (face, class) map was counted.
  for (const Case& c : {Case{"no faces", {}}, Case{"no parsing", {bare}},
                        Case{"hair and hat only", {face_with(parsing_record({{17, flat_plane(1)}, {18, flat_plane(1)}}))}},
                        Case{"singular affine", {face_with(singular)}}}) {
    EXPECT_FALSE(face_protect_mask(c.faces, 800, 600).has_value()) << c.name;
  }
}

TEST(FaceProtectMask, RegionReachesSeventeenPixelsBeyondTheMaps) {
  // Map at scale 0.25 from (100, 80): it covers image x 100 … 227.75.
  std::vector<bridge::FaceDetection> faces{face_with(parsing_record({{1, flat_plane(1)}}, 0.25f, 100, 80))};
  auto singular = parsing_record({{1, flat_plane(1)}}, 1.0f);
  // If its corners counted, the region would stretch to column 718 and row 518 instead of ending
  // at 245 and 225.
  singular.affine = {1e-4f, 0, 700, 0, 1e-4f, 500};  // ignored, also for the region
  faces.push_back(face_with(singular));
  const auto plan = face_protect_plan(faces, 800, 600);
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->num_affines, 1u);
  // 100 − 17 = 83 and 80 − 17 = 63. The far corner, 227.75 by 207.75, is truncated before 18 is
  // added, so both sides come to 162.
  EXPECT_EQ(plan->region.x, 83u);
  EXPECT_EQ(plan->region.y, 63u);
  EXPECT_EQ(plan->region.width, 227u + 18 - 83);
  EXPECT_EQ(plan->region.height, 207u + 18 - 63);

  log::testing::ScopedCapture capture;
  const auto mask = face_protect_mask(faces, 800, 600);
  ASSERT_TRUE(mask.has_value());
  EXPECT_EQ(capture.count(log::Level::Info, "[face_protect_mask] roi=162×162 (全图 800×600), affines=1"), 1u);
  EXPECT_EQ(capture.count(log::Level::Info, "[face_protect_mask] 完成"), 1u);
  ASSERT_EQ(mask->rows, 600u);
  ASSERT_EQ(mask->cols, 800u);
  // This pixel is 60 or more from every edge of the map, so each filter window sees only ones; the
  // tolerance covers rounding in the normalised taps.
  EXPECT_NEAR(mask->at(140, 160), 1.0f, 1e-5f);
  for (std::size_t y = 0; y < 600; ++y)
    for (std::size_t x = 0; x < 800; ++x)
      if (x < 83 || y < 63 || x >= 245 || y >= 225) {
        // Compared exactly, since no run reaches these pixels and they keep their initial 0.
        ASSERT_EQ(mask->at(y, x), 0.0f) << y << "," << x;
      }
  // Column 90 is 10 pixels left of the map. The dilation carries the edge only to about 93, so
  // this value comes from the blur.
  EXPECT_GT(mask->at(100, 90), 0.0f);  // dilated and feathered beyond the map
}

TEST(FaceProtectMask, OverlappingFacesTakeTheMaximumNotTheSum) {
  // Two faces over the same area, one of 0.6 and one of 0.8, and a class
  // outside the protected set (earring) of 1.
  std::vector<bridge::FaceDetection> faces{
      face_with(parsing_record({{1, square(0, 512, 0.6f)}, {9, flat_plane(1.0f)}}, 0.25f, 100, 100)),
      face_with(parsing_record({{10, square(0, 512, 0.8f)}}, 0.25f, 100, 100))};
  // Adding the faces would give 1.4, and letting class 9 in would give 1. Pixel 164 is map cell
  // (164 − 100) / 0.25 = 256, the middle of both maps.
  const auto mask = face_protect_mask(faces, 400, 400);
  ASSERT_TRUE(mask.has_value());
  EXPECT_NEAR(mask->at(164, 164), 0.8f, 1e-5f);
  // The whole mask is searched because a wrong merge could show only near an edge.
  float top = 0;
  for (float v : mask->values) top = std::max(top, v);
  EXPECT_LE(top, 0.8f + 1e-5f);
}

TEST(FaceProtectMask, StripsGiveTheWholeRegionsMaskInTheRunsTheFacesCover) {
  // Two faces far apart: the region around both is mostly empty.
  const std::vector<bridge::FaceDetection> faces{
      face_with(parsing_record({{1, square(100, 400, 1.0f)}}, 0.25f, 20, 30)),
      face_with(parsing_record({{4, square(0, 512, 0.7f)}, {12, square(200, 300, 1.0f)}}, 0.2f, 400, 260))};
  const uint32_t w = 560, h = 400;
  // A strip as tall as the image covers the region in one piece, so this result has no cuts and
  // serves as the reference.
  const auto whole = face_protect_patch(faces, w, h, h);
  ASSERT_TRUE(whole.has_value());
  const FloatMask reference = whole->rows(0, h);
  const auto plan = face_protect_plan(faces, w, h);
  ASSERT_TRUE(plan.has_value());
  // The region is 517 × 367 pixels; the runs must take less than half of what it would need as
  // plain floats.
  EXPECT_LT(whole->bytes(), std::size_t(plan->region.width) * plan->region.height * sizeof(float) / 2);
  // Strips of 1 and 7 rows are shorter than the 17-row reach, so they consist mostly of spare
  // rows. None of 7, 40 and 333 divides the 367 rows, so each ends on a short strip.
  for (const uint32_t strip : {1u, 7u, 40u, 333u}) {
    const auto patch = face_protect_patch(faces, w, h, strip);
    ASSERT_TRUE(patch.has_value());
    EXPECT_EQ(patch->rows(0, h).values, reference.values) << strip;
    // The band starts in the empty gap below the first face and ends inside the second, so it
    // tests a start row other than 0 across runs of both kinds.
    const FloatMask part = patch->rows(150, 290);
    EXPECT_TRUE(std::equal(part.values.begin(), part.values.end(), reference.row(150))) << strip;
  }
  // The first pixel is well inside the first face's square, the second in the gap between the
  // faces, out of reach of both.
  EXPECT_GT(reference.at(70, 70), 0.9f);
  EXPECT_EQ(reference.at(200, 300), 0.0f);
}

// The map ends at −300 + 127.75 = −172.25, so the right edge stays at its starting value 0 and the
// region is columns 0 to 17. A class was still counted, so the result is a mask of zeros and not
// none.
TEST(FaceProtectMask, MapLeftOfTheImageGivesAZeroStrip) {
  std::vector<bridge::FaceDetection> faces{face_with(parsing_record({{1, flat_plane(1)}}, 0.25f, -300, 10))};
  const auto plan = face_protect_plan(faces, 400, 300);
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->region.x, 0u);
  EXPECT_EQ(plan->region.width, 18u);
  const auto mask = face_protect_mask(faces, 400, 300);
  ASSERT_TRUE(mask.has_value());
  for (float v : mask->values) ASSERT_EQ(v, 0.0f);
}

TEST(FaceProtectMask, TheRegionEqualsEveryFaceSampledAtEveryPixelBitForBit) {
  // Turned and scaled maps as aligned crops are, small classes far inside
  // them, a face half out of the region, a NaN cell, an unrequested class.
  auto turned = [](std::vector<std::pair<std::uint64_t, bridge::FloatArray2D>> planes, float s, float turn, float tx,
                   float ty) {
    bridge::FaceParsingData d = parsing_record(std::move(planes));
    // A rotation by `turn` scaled by `s` has determinant s², at least 0.04 for the faces here, so
    // each one is usable.
    d.affine = {s * std::cos(turn), -s * std::sin(turn), tx, s * std::sin(turn), s * std::cos(turn), ty};
    return d;
  };
  bridge::FloatArray2D spotted = square(200, 260, 0.6f);
  // Row 230, column 231 lies inside the 200 to 260 square, so sampling near it meets NaN among
  // ordinary values.
  spotted.values[230 * 512 + 231] = std::numeric_limits<float>::quiet_NaN();
  const std::vector<bridge::FaceParsingData> faces{
      turned({{1, square(100, 400, 0.9f)}, {2, spotted}}, 0.3f, 0.4f, 60, 20),
      turned({{2, square(300, 510, 0.5f)}, {9, flat_plane(1)}}, 0.25f, -0.7f, 150, 90),
      turned({{1, flat_plane(0.8f)}}, 0.2f, 0.1f, -60, 140),
      turned({{1, square(0, 512, 0.7f)}}, 0.5f, 2.5f, 900, 900)};  // beyond the region
  const std::uint64_t classes[] = {1, 2};
  const gpu::ops::Region region{5, 3, 230, 200};
  // Calls the CPU twin directly, so the result does not depend on a GPU being present.
  const FloatMask got = face_protect_region_cpu(faces, classes, region);
  std::size_t lit = 0;
  for (std::uint32_t y = 0; y < region.height; ++y)
    for (std::uint32_t x = 0; x < region.width; ++x) {
      float want = 0.0f;
      for (const auto& f : faces)
        for (std::uint64_t id : classes) {
          const float v = models::mask_value_at(f, id, float(x + region.x), float(y + region.y));
          // A NaN sample fails the comparison and leaves the maximum so far in place; the row
          // kernel has to match this to the bit.
          want = v > want ? v : want;
        }
      lit += want > 0.0f;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(got.at(y, x)), std::bit_cast<std::uint32_t>(want)) << x << "," << y;
    }
  // Without this count, two all-zero regions would also pass.
  EXPECT_GT(lit, 2000u) << "the faces reach the region";
}

}  // namespace
}  // namespace zv::mask_utils
