/*
 * Exercises the row operations on small inputs whose results can be worked out by hand: holes cut
 * in a parsed skin mask, truncated block means, upscaling at the borders, and contour filling.
 * Refused inputs are compared by their full message, so rewording an error in the implementation
 * breaks these tests.
 */
#include "portrait_retouching/masks/skin_row_ops.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "portrait_retouching/masks/testing/parsing_fixtures.hpp"

namespace zv {
namespace {

using zv::testing::flat_plane;
using zv::testing::parsing_plane;
using zv::testing::parsing_record;

// Class 17 is full over the whole map but is not among the default excluded classes, so it must
// take nothing away.
TEST(ParsingSkinMask, FeaturesCutHolesAndOffMapPixelsAreZero) {
  // Skin 1 over the map; the mouth (class 11) covers map columns 100..199.
  auto record = parsing_record({{1, flat_plane(1.0f)},
                                {11, parsing_plane([](std::size_t, std::size_t u) { return u >= 100 && u < 200 ? 1.0f : 0.0f; })},
                                {17, flat_plane(1.0f)}},
                               1.0f, 0.0f, 0.0f);
  // Pixels 95..98 fall on cells 96..99, left of the mouth, and keep their skin; pixel 99 falls on
  // cell 100, the first one cut.
  const portrait_retouching::FaceRegion region{95, 0, 10, 2};
  auto out = portrait_retouching::parsing_skin_mask_rows(region, record);
  // Pixel centres 95.5 … 104.5 round away from zero to cells 96 … 105.
  const std::vector<float> row = {1, 1, 1, 1, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 10), row);
  EXPECT_EQ(std::vector<float>(out.begin() + 10, out.end()), row);

  const auto off_map = portrait_retouching::parsing_skin_mask_rows({600, 600, 3, 3}, record);
  EXPECT_EQ(off_map, std::vector<float>(9, 0.0f));
  record.affine = {1e-4f, 0, 0, 0, 1e-4f, 0};  // determinant 1e-8
  EXPECT_EQ(portrait_retouching::parsing_skin_mask_rows({0, 0, 4, 4}, record), std::vector<float>(16, 0.0f));
}

TEST(BoxDownscale, AveragesBlocksFromTheCornerAndRefusesFactorsPastTheImage) {
  Rgb8Image image{2050, 1000, std::vector<std::uint8_t>(2050 * 1000 * 3, 0)};
  image.data[0] = 3;
  image.data[3] = 4;  // the next pixel's red
  // The last byte of the image. Its block averages (0 + 200) / 2 = 100 and must land in the last
  // output byte, which shows that the row strides of input and output agree.
  image.data[(999 * 2050 + 2049) * 3 + 2] = 200;
  auto out = abpn_smoothing::box_downscale_rows(image, 2, 1);
  ASSERT_TRUE(out.ok()) << out.message();
  EXPECT_EQ(out->width, 1025u);
  EXPECT_EQ(out->height, 1000u);
  EXPECT_EQ(out->data[0], 3) << "(3 + 4) / 2 truncates";
  EXPECT_EQ(out->data.back(), 100);

  // 5 / 2 = 2 columns and 4 / 3 = 1 row: the remainders are dropped, not averaged into a smaller
  // block.
  const Rgb8Image small{5, 4, std::vector<std::uint8_t>(5 * 4 * 3, 9)};
  auto left_over = abpn_smoothing::box_downscale_rows(small, 2, 3);
  ASSERT_TRUE(left_over.ok());
  EXPECT_EQ(left_over->width, 2u);
  EXPECT_EQ(left_over->height, 1u);
  struct Bad {
    Rgb8Image image;
    std::uint32_t fx, fy;
    const char* text;
  } bad[] = {
      {small, 6, 1, "box_downscale_rows: 缩小倍数 6x1 不适用于 5x4"},
      {small, 1, 0, "box_downscale_rows: 缩小倍数 1x0 不适用于 5x4"},
      {Rgb8Image{5, 4, std::vector<std::uint8_t>(10)}, 2, 2, "box_downscale_rows: 像素数据长度不足"},
  };
  // The third case has valid factors but 10 bytes where 60 are needed, so it gets past the factor
  // check and reaches the size check.
  for (const Bad& b : bad) {
    auto r = abpn_smoothing::box_downscale_rows(b.image, b.fx, b.fy);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), b.text);
  }
}

TEST(BilinearUpscale, ExtrapolatesTheFirstRowsAndReproducesTheSameSize) {
  // Two planes of 512 × 512, each a vertical ramp of its own slope.
  std::vector<float> in(2 * 512 * 512);
  // The second plane's slope is twice the first's, so reading the wrong plane or stride changes
  // the result.
  for (std::size_t p = 0; p < 2; ++p)
    for (std::size_t y = 0; y < 512; ++y)
      for (std::size_t x = 0; x < 512; ++x) in[(p * 512 + y) * 512 + x] = float(y * (p + 1)) + 0.001f * float(x);
  const abpn_smoothing::PlaneStack stack{in.data(), in.size(), 2, 512, 512, 512 * 512, 512, 1};
  auto same = abpn_smoothing::bilinear_upscale_rows(stack, 512, 512);
  ASSERT_TRUE(same.ok());
  // At equal sizes each sample position is a whole number with fraction 0, so exact equality is
  // expected.
  EXPECT_EQ(*same, in);
  auto up = abpn_smoothing::bilinear_upscale_rows(stack, 1024, 1024);
  ASSERT_TRUE(up.ok());
  ASSERT_EQ(up->size(), 2u * 1024 * 1024);
  // Output row 0 samples v = −0.25: rows 0 and 1 weighted 1.25 and −0.25.
  // Plane 0 is y + 0.001·x, plane 1 is 2y + 0.001·x; at column 2, u = 0.75.
  EXPECT_FLOAT_EQ((*up)[2], 1.25f * 0.0f - 0.25f * 1.0f + 0.001f * 0.75f);
  // Index 1024 · 1024 is where plane 1 starts. Column 0 samples u = −0.25, so the x term is
  // extrapolated below 0 as well.
  EXPECT_FLOAT_EQ((*up)[1024 * 1024], 1.25f * 0.0f - 0.25f * 2.0f + 0.001f * -0.25f);

  // The strides reach index 524287, so 100 floats are refused even though the output is just 4 ×
  // 4.
  const abpn_smoothing::PlaneStack short_buffer{in.data(), 100, 2, 512, 512, 512 * 512, 512, 1};
  EXPECT_EQ(abpn_smoothing::bilinear_upscale_rows(short_buffer, 4, 4).message(),
            "bilinear_upscale_rows: 模型输出长度不足");
  EXPECT_EQ(abpn_smoothing::bilinear_upscale_rows(stack, 0, 4).message(), "bilinear_upscale_rows: 输入或输出尺寸为 0");
}

TEST(EyeCrossings, SortAscendingStablyOnBothSortsAndFillPairs) {
  std::vector<float> v = {5.5f, 2.0f, 9.0f, 3.0f};
  eye_segmentation::sort_crossings(v);
  EXPECT_EQ(v, (std::vector<float>{2.0f, 3.0f, 5.5f, 9.0f}));
  // Insertion (20 values) and merge sort (21) agree; NaN goes last.
  for (std::size_t n : {20u, 21u, 57u}) {
    std::vector<float> long_list(n);
    // Gives whole values from −5 to 5 with repeats, so equal values occur at each length.
    for (std::size_t i = 0; i < n; ++i) long_list[i] = float((i * 37) % 11) - 5.0f;
    long_list[n / 2] = std::numeric_limits<float>::quiet_NaN();
    eye_segmentation::sort_crossings(long_list);
    EXPECT_TRUE(std::isnan(long_list.back()));
    // The NaN is left out of the range, as it has no place in the plain ordering that is_sorted
    // uses.
    EXPECT_TRUE(std::is_sorted(long_list.begin(), long_list.end() - 1));
  }

  // A closed outline whose vertical edges cross rows 0 and 1 at 5.5, 2, 9
  // and 3 in edge order; row 2 is its top and has no crossing.
  const std::vector<float> xs = {5.5f, 5.5f, 2.0f, 2.0f, 9.0f, 9.0f, 3.0f, 3.0f};
  const std::vector<float> ys = {0.0f, 2.0f, 2.0f, 0.0f, 0.0f, 2.0f, 2.0f, 0.0f};
  // At width 16 the run from 5.5 to 9 fits; at width 8 it must be cut at column 7 without writing
  // into the next row.
  for (std::size_t width : {16u, 8u}) {
    SCOPED_TRACE(width);
    FloatMask mask(4, width);
    eye_segmentation::fill_contour(xs, ys, mask);
    FloatMask expected(4, width);
    for (std::size_t y : {0u, 1u})
      for (std::size_t x : {2u, 3u, 5u, 6u, 7u, 8u, 9u})
        if (x < width) expected.at(y, x) = 1.0f;
    EXPECT_EQ(mask, expected);
  }
  // Outlines off the mask or above it touch nothing.
  FloatMask mask(4, 8);
  // The highest y is −5, so the fill returns before it visits a row.
  const std::vector<float> far_ys = {-9.0f, -5.0f, -5.0f, -9.0f};
  const std::vector<float> far_xs = {1.0f, 1.0f, 4.0f, 4.0f};
  eye_segmentation::fill_contour(far_xs, far_ys, mask);
  EXPECT_EQ(mask, FloatMask(4, 8));
}

}  // namespace
}  // namespace zv
