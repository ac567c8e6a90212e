// The mask erosion against a brute-force window minimum, the mask warp and
// the channel statistics.
#include "face_restoration/codeformer_logic.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "common/parallel/parallel_rows.hpp"

namespace zv::face_restoration::codeformer_logic {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The window the filter promises: [i − r, i + r] clipped, and for the first
// r elements the first 2r + 1.
std::pair<size_t, size_t> promised_window(size_t i, size_t r, size_t n) {
  if (i < r) return {0, std::min(2 * r, n - 1)};
  return {i - r, std::min(i + r, n - 1)};
}

FloatMask brute_erode(const FloatMask& m, uint32_t k) {
  const size_t r = k >= 2 ? k / 2 : 0;
  FloatMask out(m.rows, m.cols);
  for (size_t y = 0; y < m.rows; ++y)
    for (size_t x = 0; x < m.cols; ++x) {
      const auto [y0, y1] = promised_window(y, r, m.rows);
      const auto [x0, x1] = promised_window(x, r, m.cols);
      float v = std::numeric_limits<float>::infinity();
      for (size_t yy = y0; yy <= y1; ++yy)
        for (size_t xx = x0; xx <= x1; ++xx) v = std::min(v, m.at(yy, xx));
      out.at(y, x) = v;
    }
  return out;
}

TEST(MinFilterLine, FollowsTheBlockRule) {
  struct Case {
    std::vector<float> line;
    int32_t r;
    std::vector<float> out;
  } cases[] = {
      // The first two cover the first five elements: 1, not 3 and 2.
      {{5, 4, 3, 2, 1, 0, 9}, 2, {1, 1, 1, 0, 0, 0, 0}},
      // Shorter than the window: the line's minimum everywhere.
      {{7, 3, 8}, 5, {3, 3, 3}},
      // Radius 0 and a negative radius copy.
      {{4, 1, 6}, 0, {4, 1, 6}},
      {{4, 1, 6}, -3, {4, 1, 6}},
      // NaN never spreads: the window's smallest number wins.
      {{3, kNaN, 2, 5, 6}, 1, {2, 2, 2, 2, 5}},
      {{}, 2, {}},
  };
  for (const Case& c : cases) {
    const std::vector<float> got = min_filter_line(c.line, c.r);
    ASSERT_EQ(got.size(), c.out.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.out[i]) << "r=" << c.r << " i=" << i;
  }
}

TEST(ErodeMask, EqualsTheWindowMinimumForAnyKernel) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> value(0.f, 1.f);
  // 130 rows take two bands or more at every radius up to 24.
  for (const auto& [rows, cols] :
       {std::pair<size_t, size_t>{37, 53}, {1, 40}, {40, 1}, {9, 9}, {20, 300}, {70, 6}, {130, 90}}) {
    FloatMask m(rows, cols);
    for (float& v : m.values) v = value(rng);
    for (uint32_t k : {0u, 1u, 2u, 3u, 4u, 7u, 8u, 14u, 16u, 18u, 40u, 48u, 50u, 113u, 200u}) {
      SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols) + " k=" + std::to_string(k));
      const FloatMask got = erode_mask(m, k);
      EXPECT_EQ(got, brute_erode(m, k));
      if (k <= 1) {
        EXPECT_EQ(got, m);
      }
    }
    // Scattered NaN, every window keeping numbers: the same minima.
    FloatMask holed = m;
    for (size_t i = 0; i < holed.values.size(); i += 23) holed.values[i] = kNaN;
    for (uint32_t k : {2u, 4u, 8u, 14u, 16u, 18u, 40u, 50u, 200u}) {
      SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols) + " holed k=" + std::to_string(k));
      EXPECT_EQ(erode_mask(holed, k), brute_erode(holed, k));
    }
  }
}

// A single NaN is found wherever it lies in a row (the vector steps, the
// tail past them, the clipped right end) and skipped as the rule says.
TEST(ErodeMask, SkipsALoneNaNWhereverItLies) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> value(0.f, 1.f);
  for (const auto& [rows, cols] : {std::pair<size_t, size_t>{37, 53}, {9, 9}, {130, 90}, {1, 40}}) {
    FloatMask m(rows, cols);
    for (float& v : m.values) v = value(rng);
    for (const auto& [y, x] : {std::pair<size_t, size_t>{0, 0}, {rows - 1, cols - 1}, {rows / 2, cols - 2},
                               {rows / 2, cols / 2}, {rows - 1, 8}}) {
      FloatMask holed = m;
      holed.at(y, std::min(x, cols - 1)) = kNaN;
      for (uint32_t k : {2u, 4u, 6u, 8u, 14u, 40u}) {
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols) + " NaN at " + std::to_string(y) + "," +
                     std::to_string(x) + " k=" + std::to_string(k));
        EXPECT_EQ(erode_mask(holed, k), brute_erode(holed, k));
      }
    }
  }
}

TEST(ErodeMask, OneThreadAppendsTheSameRowsAsThePool) {
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> value(0.f, 1.f);
  FloatMask m(300, 70);
  for (float& v : m.values) v = value(rng);
  const FloatMaskView transposed{m.values.data(), 70, 300, 1, 70};
  for (uint32_t k : {2u, 4u, 9u, 48u}) {
    SCOPED_TRACE("k=" + std::to_string(k));
    const FloatMask pooled = erode_mask(m, k), pooled_t = erode_mask(transposed, k);
    set_parallel_threads(1);
    const FloatMask alone = erode_mask(m, k), alone_t = erode_mask(transposed, k);
    set_parallel_threads(0);
    EXPECT_EQ(alone, pooled);
    EXPECT_EQ(alone_t, pooled_t);
    EXPECT_EQ(alone, brute_erode(m, k));
    EXPECT_EQ(alone_t, brute_erode(to_mask(transposed), k));
  }
}

TEST(ErodeMask, SpreadsAZeroOverItsNeighbourhoodAndReadsStridedViews) {
  FloatMask m(7, 8, 1.f);
  m.at(3, 4) = 0.f;
  const FloatMask got = erode_mask(m, 2);
  for (size_t y = 0; y < 7; ++y)
    for (size_t x = 0; x < 8; ++x) {
      const bool near = y >= 2 && y <= 4 && x >= 3 && x <= 5;
      EXPECT_EQ(got.at(y, x), near ? 0.f : 1.f) << y << "," << x;
    }
  // The transposed view erodes to the transposed result.
  const FloatMaskView transposed{m.values.data(), 8, 7, 1, 8};
  const FloatMask t = erode_mask(transposed, 2);
  for (size_t y = 0; y < 8; ++y)
    for (size_t x = 0; x < 7; ++x) EXPECT_EQ(t.at(y, x), got.at(x, y));
  // A NaN does not spread: the numbers around it win.
  FloatMask holed(5, 5, 1.f);
  holed.at(2, 2) = kNaN;
  const FloatMask filled = erode_mask(holed, 2);
  for (float v : filled.values) EXPECT_EQ(v, 1.f);
  const FloatMask empty = erode_mask(FloatMask(0, 4), 5);
  EXPECT_EQ(empty.rows, 0u);
  EXPECT_EQ(empty.cols, 4u);
}

TEST(WarpGrayMask, IsZeroWhereTheNeighbourhoodLeavesTheImage) {
  const std::vector<uint8_t> full(16, 255);
  // Region pixel (i, j) samples image point (i − 1, j − 1).
  const FloatMask m = warp_gray_mask(full, 4, 4, {1, 0, -1, 0, 1, -1}, 6, 6);
  for (size_t y = 0; y < 6; ++y)
    for (size_t x = 0; x < 6; ++x) {
      const bool inside = x >= 1 && x <= 3 && y >= 1 && y <= 3;
      EXPECT_EQ(m.at(y, x), inside ? 1.f : 0.f) << y << "," << x;
    }
  // Half-way between 0 and 255.
  const std::vector<uint8_t> ramp = {0, 255, 0, 255};
  EXPECT_FLOAT_EQ(warp_gray_mask(ramp, 2, 2, {1, 0, 0.5f, 0, 1, 0}, 1, 1).at(0, 0), 0.5f);
}

TEST(ChannelMeanStd, OnePixelAndAnEmptyImage) {
  const ChannelStats one = channel_mean_std(Rgb8Image{1, 1, {10, 20, 30}});
  for (int c = 0; c < 3; ++c) {
    EXPECT_FLOAT_EQ(one.mean[c], float(10 * (c + 1)));
    EXPECT_NEAR(one.std[c], 0.0031623f, 1e-6f);
  }
  const ChannelStats none = channel_mean_std(Rgb8Image{});
  EXPECT_EQ(none.mean[0], 0.f);
  EXPECT_NEAR(none.std[2], 0.0031623f, 1e-6f);
  const ChannelStats two = channel_mean_std(Rgb8Image{2, 1, {0, 0, 0, 100, 50, 10}});
  EXPECT_FLOAT_EQ(two.mean[0], 50.f);
  EXPECT_NEAR(two.std[0], 50.f, 1e-3f);
}

}  // namespace
}  // namespace zv::face_restoration::codeformer_logic
