// The row bands that split a frame too large for one dispatch.

#include "portrait_retouching/gpu/compute/ops/row_bands.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zv::gpu::ops {
namespace {

TEST(RowBands, CoverEveryRowOnceWithTheirHaloInsideTheImage) {
  struct Case {
    uint32_t height, max_in_rows, halo, max_rows;
    uint32_t bands;
  } cases[] = {
      {10, 10, 3, 0, 1},   // fits: one band, no halo needed
      {10, 4, 0, 0, 3},    // 4 + 4 + 2
      {10, 4, 1, 0, 5},    // two rows of its own a band
      {10, 100, 2, 1, 10}, // the test seam: one row a band
      {7, 100, 3, 3, 3},   // 3 + 3 + 1, height not divisible by the band
      {1, 1, 5, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.height << " rows, " << c.max_in_rows << " in, halo " << c.halo);
    const std::vector<RowBand> bands = plan_row_bands(c.height, c.max_in_rows, c.halo, c.max_rows);
    ASSERT_EQ(bands.size(), c.bands);
    uint32_t next = 0;
    for (const RowBand& b : bands) {
      EXPECT_EQ(b.first, next);
      EXPECT_LT(b.first, b.last);
      EXPECT_LE(b.in_rows(), c.max_in_rows);
      if (c.max_rows) {
        EXPECT_LE(b.rows(), c.max_rows);
      }
      // The halo is cut only at the image's own edges.
      EXPECT_EQ(b.in_first, b.first >= c.halo ? b.first - c.halo : 0u);
      EXPECT_EQ(b.in_last, std::min(b.last + c.halo, c.height));
      next = b.last;
    }
    EXPECT_EQ(next, c.height);
  }
}

TEST(RowBands, NoBandsWhenTheHaloLeavesNoRowOfItsOwn) {
  EXPECT_TRUE(plan_row_bands(10, 4, 2, 0).empty());
  EXPECT_TRUE(plan_row_bands(10, 0, 0, 0).empty());
  EXPECT_TRUE(plan_row_bands(0, 10, 0, 0).empty());
  EXPECT_EQ(plan_row_bands(10, 5, 2, 0).size(), 10u);
}

TEST(RowBands, RowsWithinTheLimit) {
  EXPECT_EQ(rows_within(134217728, 6000 * 12), 1864u);
  EXPECT_EQ(rows_within(11, 12), 0u);
  EXPECT_EQ(rows_within(12, 12), 1u);
  EXPECT_EQ(rows_within(100, 0), 0u);
}

TEST(RowBands, StoreCopiesOnlyTheBandsOwnRows) {
  // Rows of two values; the band writes rows 2-3 from an input of rows 1-4.
  const std::vector<float> band_values = {10, 11, 20, 21, 30, 31, 40, 41};
  std::vector<float> image(12, -1);
  store_band_rows(band_values, RowBand{2, 4, 1, 5}, 2, image);
  EXPECT_EQ(image, (std::vector<float>{-1, -1, -1, -1, 20, 21, 30, 31, -1, -1, -1, -1}));
  const std::vector<float> all = {0, 1, 2, 3, 4, 5};
  const auto rows = band_rows_of(all, 2, 1, 3);
  EXPECT_EQ(std::vector<float>(rows.begin(), rows.end()), (std::vector<float>{2, 3, 4, 5}));
}

}  // namespace
}  // namespace zv::gpu::ops
