/*
 * Exercises the lookups, masks and extents on synthetic records whose cell values and affines are
 * simple enough to work out by hand. The extent tests take the whole-image mask as reference:
 * nothing non-zero may lie outside the rectangle, and a mask rendered for the rectangle alone must
 * match it.
 */
#include "common/image/masks/face_parsing_masks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "portrait_retouching/masks/testing/parsing_fixtures.hpp"

namespace zv::models {
namespace {

using zv::testing::flat_plane;
using zv::testing::parsing_plane;
using zv::testing::parsing_record;

// Value = column + 1000 · row + 1, so every cell is recognisable.
bridge::FloatArray2D indexed_plane() {
  // The + 1 keeps cell (0, 0) apart from the 0 read off the map; column 9 of row 7 holds 7010.
  // parsing_plane is the fixtures' builder here, and its function takes row then column.
  return parsing_plane([](std::size_t v, std::size_t u) { return float(u) + 1000.0f * float(v) + 1.0f; });
}

TEST(FaceParsingMasks, BatchKeepsRequestedClassesThatTheRecordHoldsInOrder) {
  // The record lists 10 before 1 and the request has them reversed plus an unknown 99, so the
  // result shows that request order wins.
  const auto record = parsing_record({{10, flat_plane(0.5f)}, {1, flat_plane(1.0f)}});
  const std::uint64_t ids[] = {1, 10, 99};
  const auto batch = expand_mask_batch_cpu(record, ids, 6, 4);
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0].first, 1u);
  EXPECT_EQ(batch[0].second, FloatMask(4, 6, 1.0f));
  EXPECT_EQ(batch[1].first, 10u);
  EXPECT_EQ(batch[1].second, FloatMask(4, 6, 0.5f));
  EXPECT_FALSE(expand_mask_to_image(record, 99, 6, 4).has_value());
  EXPECT_FALSE(expand_mask_to_image(bridge::FaceParsingData{}, 1, 6, 4).has_value());
}

TEST(FaceParsingMasks, ScaledAffineCoversItsRegionAndNothingElse) {
  // Map → image x = 4u + 100, y = 4v + 50: the map covers 2048 pixels.
  const auto record = parsing_record({{1, indexed_plane()}}, 4.0f, 100.0f, 50.0f);
  // The image reaches past the map's far edges, about x = 2148 and y = 2098, so pixels off the map
  // exist on every side.
  const auto m = expand_mask_to_image(record, 1, 2300, 2200);
  ASSERT_TRUE(m.has_value());
  // Row 48 maps to v = −0.5, which rounds away from zero to −1; row 49
  // maps to −0.25 and reads row 0. Columns alike.
  EXPECT_EQ(m->at(48, 100), 0.0f);
  EXPECT_EQ(m->at(49, 100), 1.0f);
  EXPECT_EQ(m->at(50, 98), 0.0f);
  EXPECT_EQ(m->at(50, 99), 1.0f);
  EXPECT_EQ(m->at(50 + 4 * 7, 100 + 4 * 9), 9.0f + 7000.0f + 1.0f) << "a map cell centre reads that cell";
  // 2045 / 4 is 511.25, which still rounds to the last cell, 511.
  EXPECT_EQ(m->at(50 + 2045, 100 + 2045), 511.0f + 511000.0f + 1.0f);
  EXPECT_EQ(m->at(50 + 2046, 100), 0.0f) << "row 2046 maps to 511.5, which rounds to 512";
  // mask_value_at takes x then y, while at takes row then column.
  EXPECT_EQ(mask_value_at(record, 1, 100 + 4 * 9, 50 + 4 * 7), 9.0f + 7000.0f + 1.0f);
  // −2.1 / 4 is −0.525, which rounds to −1.
  EXPECT_EQ(mask_value_at(record, 1, 100 - 2.1f, 50), 0.0f) << "column −1 is off the map";
}

TEST(FaceParsingMasks, UnusableAffinesGiveZerosOrNothing) {
  auto record = parsing_record({{1, flat_plane(1.0f)}});
  const std::uint64_t ids[] = {1};
  record.affine = {1e-4f, 0, 0, 0, 1e-3f, 0};  // determinant 1e-7
  EXPECT_EQ(*expand_mask_to_image(record, 1, 5, 3), FloatMask(3, 5));
  ASSERT_EQ(expand_mask_batch_cpu(record, ids, 5, 3).size(), 1u);
  EXPECT_EQ(expand_mask_batch_cpu(record, ids, 5, 3)[0].second, FloatMask(3, 5));
  EXPECT_EQ(mask_value_at(record, 1, 0, 0), 0.0f);
  // The batch drops its classes for a wrong count, but the single-class mask still comes back as
  // zeros.
  record.affine = {1, 0, 0, 0, 1};  // five values
  EXPECT_TRUE(expand_mask_batch_cpu(record, ids, 5, 3).empty());
  EXPECT_EQ(*expand_mask_to_image(record, 1, 5, 3), FloatMask(3, 5));
  EXPECT_EQ(mask_value_at(record, 1, 0, 0), 0.0f);
}

TEST(FaceParsingMasks, MapsOfAnotherSizeAreNeverRead) {
  bridge::FaceParsingData record;
  record.classMaps.emplace_back(1, bridge::make_float_array(bridge::FloatArray2D{16, 16, std::vector<float>(256, 1.0f)}));
  // Claims 512 × 512 but holds ten values, so a check of the dimensions alone would let lookups
  // read past the buffer.
  record.classMaps.emplace_back(2, bridge::make_float_array(bridge::FloatArray2D{512, 512, std::vector<float>(10, 1.0f)}));
  record.affine = {1, 0, 0, 0, 1, 0};
  const std::uint64_t ids[] = {1, 2};
  EXPECT_FALSE(expand_mask_to_image(record, 1, 600, 600).has_value());
  EXPECT_TRUE(expand_mask_batch_cpu(record, ids, 600, 600).empty());
  EXPECT_EQ(mask_value_at(record, 2, 300, 300), 0.0f);
}

TEST(FaceParsingMasks, ExtentHoldsEveryValueTheWholeImageMaskHas) {
  // Scaled, rotated, cut by the image's edges, and wholly outside it.
  struct Case {
    const char* name;
    std::vector<float> affine;
    // Whether the map reaches the 240 × 180 image. In the last case its right edge is 0.1 · 511.5
    // − 80 = −28.85, too far left even with the margin.
    bool inside;
  } cases[] = {
      {"scaled", {0.3f, 0, 20, 0, 0.3f, 15}, true},
      {"rotated", {0.15f, -0.2f, 120, 0.2f, 0.15f, 10}, true},
      {"cut by the top-left corner", {0.5f, 0, -100, 0, 0.5f, -60}, true},
      {"left of the image", {0.1f, 0, -80, 0, 0.1f, 20}, false},
  };
  const std::uint32_t w = 240, h = 180;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bridge::FaceParsingData record = parsing_record({{1, flat_plane(1.0f)}});
    record.affine = c.affine;
    const auto whole = expand_mask_to_image(record, 1, w, h);
    ASSERT_TRUE(whole.has_value());
    const auto rect = parsing_extent(record, w, h);
    ASSERT_EQ(rect.has_value(), c.inside);
    // With cells of 1 no values can cancel, so a zero sum outside means the rectangle misses
    // nothing.
    double outside = 0, total = 0;
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        total += whole->at(y, x);
        if (!rect || x < rect->x0 || x > rect->x1 || y < rect->y0 || y > rect->y1) outside += whole->at(y, x);
      }
    EXPECT_EQ(outside, 0.0);
    // Shows that the covering cases do hold non-zero pixels, so the zero above is not trivial.
    EXPECT_EQ(total > 0, c.inside);
    if (!rect) continue;
    const auto part = expand_mask_in_rect(record, 1, *rect);
    ASSERT_TRUE(part.has_value());
    ASSERT_EQ(part->rows, rect->y1 - rect->y0 + 1);
    // Exact equality is expected because both renders feed the same image coordinates to the same
    // formula.
    for (std::size_t r = 0; r < part->rows; ++r)
      for (std::size_t k = 0; k < part->cols; ++k) ASSERT_EQ(part->at(r, k), whole->at(rect->y0 + r, rect->x0 + k));
    // Two pixels of margin at most beyond the covered cells on a side the image allows.
    EXPECT_LE(rect->x1 - rect->x0 + 1, std::uint32_t(std::ceil(512 * (std::fabs(c.affine[0]) + std::fabs(c.affine[1])))) + 6);
  }
  bridge::FaceParsingData flat = parsing_record({{1, flat_plane(1.0f)}});
  flat.affine = {1, 2, 0, 2, 4, 0};  // singular: every class reads 0
  EXPECT_FALSE(parsing_extent(flat, w, h).has_value());
  EXPECT_FALSE(expand_mask_in_rect(flat, 1, {0, 0, 3, 3}).has_value());
}

// A class's own extent, around the cells that are not 0 (a NaN cell among
// them), is far smaller than the map's on a large face.
TEST(FaceParsingMasks, ClassExtentHoldsEveryValueOfItsClasses) {
  const auto blob = [](std::size_t u0, std::size_t u1, std::size_t v0, std::size_t v1, float value) {
    return parsing_plane([=](std::size_t v, std::size_t u) { return u >= u0 && u <= u1 && v >= v0 && v <= v1 ? value : 0.0f; });
  };
  // Class 3 is NaN throughout its blob and must count as non-zero. Class 1 fills the whole map but
  // is not requested, so it must not widen the rectangle.
  bridge::FaceParsingData record = parsing_record(
      {{2, blob(100, 180, 150, 170, 0.8f)}, {3, blob(300, 380, 160, 175, std::nanf(""))}, {1, flat_plane(1.0f)}});
  const std::uint64_t brows[] = {2, 3}, none[] = {7};
  const std::uint32_t w = 2000, h = 1500;
  // The second affine also scales by 3, since √(2.4² + 1.8²) = 3, but rotates too.
  for (const std::vector<float>& affine :
       {std::vector<float>{3.0f, 0, 200, 0, 3.0f, 100}, std::vector<float>{2.4f, -1.8f, 700, 1.8f, 2.4f, -200}}) {
    record.affine = affine;
    const auto rect = class_extent(record, brows, w, h);
    ASSERT_TRUE(rect.has_value());
    for (std::uint64_t id : brows) {
      const auto whole = expand_mask_to_image(record, id, w, h);
      ASSERT_TRUE(whole.has_value());
      // Pixels are counted, not summed, because one NaN would turn a sum into NaN.
      std::size_t outside = 0;
      for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
          if (!(whole->at(y, x) == 0.0f) && (x < rect->x0 || x > rect->x1 || y < rect->y0 || y > rect->y1)) ++outside;
      EXPECT_EQ(outside, 0u) << id;
    }
    // The brows' 281 × 26 cells, three pixels each way, turned, and the margin.
    EXPECT_LE(std::uint64_t(rect->x1 - rect->x0 + 1) * (rect->y1 - rect->y0 + 1), 900ull * 800);
    EXPECT_FALSE(class_extent(record, none, w, h).has_value());
  }
}

}  // namespace
}  // namespace zv::models
