/*
 * Pins the row kernels to small inputs whose results can be worked out by hand. Each test sizes
 * the output span to the line itself, calls a kernel for one row and compares the row, mostly
 * exactly. The cases centre on edges: windows cut by the mask, sampling past the first pixel and
 * classes that no face carries.
 */
#include "portrait_retouching/masks/mask_kernels.hpp"

#include <gtest/gtest.h>

#include "portrait_retouching/masks/testing/parsing_fixtures.hpp"

namespace zv::mask_kernels {
namespace {

FloatMask row_mask(std::vector<float> values) {
  FloatMask m(1, values.size());
  m.values = std::move(values);
  return m;
}

// The divisor is the number of samples inside the row, not 2r + 1. With r = 2, index 1 sees
// samples 0..3 and gives 3/4 = 0.75, while index 2 sees all five and gives 3/5 = 0.6.
TEST(MaskLineKernels, BoxRowMeansOverTheWindowInsideTheRow) {
  struct Case {
    std::size_t r;
    std::vector<float> in, out;
  } cases[] = {
      {2, {0, 0, 3, 0, 0}, {1, 0.75f, 0.6f, 0.75f, 1}},
      {9, {1, 2, 3, 6}, {3, 3, 3, 3}},  // r past the row: the whole-row mean everywhere
      {0, {4, 5, 6}, {4, 5, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.r);
    const FloatMask m = row_mask(c.in);
    std::vector<float> out(c.in.size());
    box_row(m, 0, c.r, out);
    EXPECT_EQ(out, c.out);
  }
}

TEST(MaskLineKernels, ColumnMaximumDilatesWithinTheMask) {
  FloatMask m(5, 2);
  m.at(2, 0) = 1.0f;
  m.at(4, 1) = -2.0f;
  const float expected[5] = {0, 1, 1, 1, 0};
  for (std::size_t y = 0; y < 5; ++y) {
    std::vector<float> out(2);
    dilate_column_max(m, y, 1, out);
    EXPECT_EQ(out[0], expected[y]) << y;
    EXPECT_EQ(out[1], 0.0f) << "negative values lose to the floor of 0";
  }
  std::vector<float> out(2);
  // A radius beyond the mask is cut to rows 0..4, so the last row still finds the 1 in row 2.
  dilate_column_max(m, 4, 100, out);
  EXPECT_EQ(out[0], 1.0f);
}

TEST(MaskLineKernels, BilinearRowExtrapolatesAtTheLeftEdgeBeforeClamping) {
  FloatMask src(2, 2);
  src.at(0, 1) = 1.0f;
  src.at(1, 1) = 1.0f;
  auto sample = [&](std::size_t y, std::size_t x) { return src.at(y, x); };
  std::vector<float> row(4);
  // Column 0 samples at 0.5 · 0.5 − 0.5 = −0.25. The index clamps to 0 but the weight stays −0.25,
  // which gives −0.25 before clamping and 0 after it.
  resize_row_bilinear(sample, 2, 2, 0.5f, 0.5f, 0, true, row);
  EXPECT_EQ(row, (std::vector<float>{0, 0.25f, 0.75f, 1}));
  resize_row_bilinear(sample, 2, 2, 0.5f, 0.5f, 0, false, row);
  EXPECT_FLOAT_EQ(row[0], -0.25f);
  EXPECT_FLOAT_EQ(row[3], 1.0f) << "the last column repeats the edge";
}

TEST(MaskLineKernels, FaceProtectRowKeepsTheLargestRequestedClassOverFaces) {
  using zv::testing::flat_plane;
  using zv::testing::parsing_record;
  // Prefilled with −1 so that the check for no faces proves the row is overwritten, not merged
  // with old contents.
  std::vector<float> out(6, -1.0f);
  const std::uint64_t classes[] = {1, 2};
  face_protect_row({}, classes, 0, 0, 0, out);
  EXPECT_EQ(out, std::vector<float>(6, 0.0f)) << "no faces";

  // Face A covers image x 0..511 with 0.4 (class 1); face B is shifted to
  // start at x = 3 with 0.7 (class 2); a third face only has class 9.
  std::vector<bridge::FaceParsingData> faces;
  faces.push_back(parsing_record({{1, flat_plane(0.4f)}}));
  faces.push_back(parsing_record({{2, flat_plane(0.7f)}}, 1.0f, 3.0f, 0.0f));
  faces.push_back(parsing_record({{9, flat_plane(1.0f)}}));
  // The third face's 1.0 would win everywhere if unrequested classes were not skipped.
  face_protect_row(faces, classes, 0, 10, 0, out);
  EXPECT_EQ(out, (std::vector<float>{0.4f, 0.4f, 0.4f, 0.7f, 0.7f, 0.7f}));
  const std::uint64_t only_absent[] = {7};
  face_protect_row(faces, only_absent, 0, 0, 0, out);
  EXPECT_EQ(out, std::vector<float>(6, 0.0f));
}

}  // namespace
}  // namespace zv::mask_kernels
