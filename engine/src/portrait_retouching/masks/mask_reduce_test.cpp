/*
 * Checks the reduction of model arrays, their fitting to an image size, the reduced copies and the
 * selection box. Arrays are built over local vectors and mostly compared exactly with a known
 * plane or with hand-worked values. The refusal cases go through both mask_to_2d and
 * mask_to_image_size, since the second must hand on the first one's error unchanged.
 */
#include "portrait_retouching/masks/mask_reduce.hpp"

#include <gtest/gtest.h>

#include "portrait_retouching/masks/mask_filters.hpp"
#include "portrait_retouching/masks/testing/mask_fixtures.hpp"

namespace zv::mask_utils {
namespace {

using zv::testing::generated_mask;

// Borrows the vector's storage, so the vector must outlive the array. Empty strides make it
// row-major.
ModelArray array_of(const std::vector<float>& v, std::vector<std::size_t> shape) {
  return ModelArray{v.data(), v.size(), std::move(shape), {}};
}

TEST(MaskReduce, EverySupportedShapeReducesToTheSamePlane) {
  const FloatMask plane = generated_mask(64, 64);
  for (const auto& shape : std::vector<std::vector<std::size_t>>{{1, 1, 64, 64}, {1, 64, 64}, {64, 64, 1}, {64, 64}}) {
    SCOPED_TRACE(shape.size());
    auto m = mask_to_2d(array_of(plane.values, shape));
    ASSERT_TRUE(m.ok()) << m.message();
    EXPECT_EQ(*m, plane);
  }
  // Plane [0, 0] of a (2, 3, 64, 64) output; the others are ignored.
  std::vector<float> stack(2 * 3 * 64 * 64, 9.0f);
  // Plane [0, 0] is the first 64 · 64 values in row-major order. The rest stay 9, so reading any
  // other plane would fail the comparison.
  std::copy(plane.values.begin(), plane.values.end(), stack.begin());
  EXPECT_EQ(*mask_to_2d(array_of(stack, {2, 3, 64, 64})), plane);
  // (1, H, 1) is taken as H × 1 = a × b of [i, j, 0].
  const std::vector<float> column = {1, 2, 3};
  // The trailing unit axis is matched first, so the result has one row and three columns.
  EXPECT_EQ(mask_to_2d(array_of(column, {1, 3, 1}))->cols, 3u);
  // A strided (H, W) view: every other column of a wider buffer.
  const ModelArray strided{plane.values.data(), plane.values.size(), {64, 32}, {64, 2}};
  // Offset 5 · 64 + 7 · 2 = 334 is element (5, 14) of the full plane. The last offset, 63 · 64 +
  // 31 · 2 = 4094, still lies within the 4096 floats.
  EXPECT_EQ(mask_to_2d(strided)->at(5, 7), plane.at(5, 14));
}

TEST(MaskReduce, UnsupportedShapesAndShortBuffersAreRefused) {
  // 8192 values are enough for each of the first three shapes, so those fail on shape alone. The
  // 100 × 100 plane has an accepted shape but needs 10000 values.
  const std::vector<float> v(2 * 64 * 64);
  struct Case {
    std::vector<std::size_t> shape;
    const char* text;
  } cases[] = {
      {{2, 64, 64}, "不支持的mask形状: [2, 64, 64]"},
      {{1, 1, 1, 8, 8}, "不支持的mask形状: [1, 1, 1, 8, 8]"},
      {{8192}, "不支持的mask形状: [8192]"},
      {{1, 1, 100, 100}, "mask_to_2d: 数据长度不足"},
  };
  for (const Case& c : cases) {
    auto m = mask_to_2d(array_of(v, c.shape));
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.message(), c.text);
    auto sized = mask_to_image_size(array_of(v, c.shape), 10, 10);
    ASSERT_FALSE(sized.ok());
    EXPECT_EQ(sized.message(), c.text);
  }
}

TEST(MaskReduce, ImageSizeKeepsTheSmoothedMaskAtItsOwnSizeAndClampsOtherwise) {
  const FloatMask m(20, 30, 255.0f);
  // The shape lists rows first, while the target takes width first, so {20, 30} and (30, 20) are
  // the same size and no resampling happens.
  const auto own = mask_to_image_size(array_of(m.values, {20, 30}), 30, 20);
  ASSERT_TRUE(own.ok());
  EXPECT_EQ(*own, box_blur_3pass(m, 7)) << "neither divided by 255 nor clamped";
  const auto other = mask_to_image_size(array_of(m.values, {20, 30}), 47, 13);
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other->rows, 13u);
  EXPECT_EQ(other->cols, 47u);
  for (float v : other->values) EXPECT_EQ(v, 1.0f) << "values above 1 read as /255, then clamped";

  // The smoothing runs before the resampling: a box of R = 6 flattens a
  // 2 × 2 mask to its mean, which the 4 × 4 result then holds everywhere.
  const std::vector<float> ramp = {0, 1, 0, 1};
  const auto up = mask_to_image_size(array_of(ramp, {2, 2}), 4, 4);
  ASSERT_TRUE(up.ok());
  EXPECT_EQ(*up, FloatMask(4, 4, 0.5f));
  // A width of 0 must return an empty mask before the scale is divided by it.
  EXPECT_EQ(mask_to_image_size(array_of(ramp, {2, 2}), 0, 5)->values.size(), 0u);
}

TEST(MaskReduce, ReducedCopiesKeepTheAspectAndAtLeastOnePixel) {
  struct Case {
    std::size_t rows, cols, out_rows, out_cols;
  } cases[] = {{3000, 4000, 768, 1024}, {1024, 1024, 1024, 1024}, {10, 100000, 1, 1024}, {1025, 3, 1024, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rows << "x" << c.cols);
    FloatMask m(c.rows, c.cols);
    // Neighbouring pixels differ, so a shifted or transposed copy would not compare equal.
    for (std::size_t i = 0; i < m.values.size(); ++i) m.values[i] = float(i % 1013);
    const FloatMask out = downscale_mask_1024(m);
    EXPECT_EQ(out.rows, c.out_rows);
    EXPECT_EQ(out.cols, c.out_cols);
    if (c.rows <= 1024 && c.cols <= 1024) {
      EXPECT_EQ(out, m);
    }
  }
  // Nearest neighbour picks floor(i · H / H').
  FloatMask m(3000, 4000);
  m.at(2996, 3996) = 1.0f;  // 767 · 3.90625 and 1023 · 3.90625, floored
  // It is the only non-zero pixel, so choosing any neighbour instead would read 0.
  EXPECT_EQ(downscale_mask_1024(m).at(767, 1023), 1.0f);
}

TEST(MaskReduce, ExtentsBoundThePixelsStrictlyAboveTheThreshold) {
  FloatMask m(20, 30, kSelectionThreshold);
  EXPECT_FALSE(mask_row_extents(m).has_value()) << "exactly 20/255 is not selected";
  m.at(5, 7) = 0.5f;
  EXPECT_EQ(mask_row_extents(m), (MaskExtents{5, 5, 7, 7}));
  m.at(12, 2) = 1.0f;
  m.at(9, 29) = 1.0f;
  // Each side comes from its own row: top from (5, 7), left and bottom from (12, 2), right from
  // (9, 29). Column 29 is the last one, which shows that the bounds are inclusive.
  EXPECT_EQ(mask_row_extents(m), (MaskExtents{5, 12, 2, 29}));
  EXPECT_FALSE(mask_row_extents(FloatMask(0, 4)).has_value());
}

}  // namespace
}  // namespace zv::mask_utils
