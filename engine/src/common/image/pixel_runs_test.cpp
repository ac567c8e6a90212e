#include "common/image/pixel_runs.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zv {
namespace {

// A plane of w × h pixels, `channels` values each, every value its index.
std::vector<float> counting(uint32_t w, uint32_t h, uint32_t channels) {
  std::vector<float> v(std::size_t(w) * h * channels);
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = float(i) + 0.5f;
  return v;
}

TEST(PixelRuns, PastesTheKeptPixelsLikeTheirRectangleAndNothingElse) {
  // A 50 × 6 patch at column 10, row 3 of a 70-pixel-wide plane: per row,
  // two pixels 40 apart (two runs), two 20 apart (one run with the gap
  // between) or none.
  const uint32_t w = 50, h = 6, channels = 3, plane_w = 70, top = 3, left = 10;
  const std::vector<float> dense = counting(w, h, channels);
  const auto keep = [](uint32_t y, uint32_t x) {
    if (y == 2) return false;
    return y % 2 == 0 ? x == 2 || x == 42 : x == 5 || x == 25;
  };
  const PixelRuns runs = PixelRuns::keep(dense, h, w, channels, top, left, keep);
  EXPECT_FALSE(runs.empty());
  // Two runs of one pixel on rows 0 and 4, one of 21 on rows 1, 3 and 5.
  EXPECT_GE(runs.bytes(), (4 * 1 + 3 * 21) * channels * sizeof(float));
  EXPECT_LT(runs.bytes(), std::size_t(w) * h * channels * sizeof(float) / 2);
  // Pasted over rows 4 … 7 of the plane: patch rows 1 … 4.
  const uint32_t first = 4, rows = 4;
  std::vector<float> plane(std::size_t(plane_w) * rows * channels, -1.0f);
  runs.paste(plane, plane_w, first, rows);
  for (uint32_t y = 0; y < rows; ++y)
    for (uint32_t x = 0; x < plane_w; ++x) {
      const uint32_t py = first + y - top;
      const bool inside = x >= left && x < left + w;
      const uint32_t px = x - left;
      const bool kept = inside && (keep(py, px) || (py % 2 == 1 && px >= 5 && px <= 25));
      for (uint32_t c = 0; c < channels; ++c) {
        const float got = plane[(std::size_t(y) * plane_w + x) * channels + c];
        const float want = kept ? dense[(std::size_t(py) * w + px) * channels + c] : -1.0f;
        ASSERT_EQ(got, want) << y << "," << x;
      }
    }
}

TEST(PixelRuns, AppendedStripsPasteAsOneAndRunsPastThePlaneAreCut) {
  const uint32_t w = 8, channels = 1;
  const std::vector<float> dense = counting(w, 4, channels);
  const auto all = [](uint32_t, uint32_t) { return true; };
  PixelRuns joined = PixelRuns::keep(std::span(dense).first(2 * w), 2, w, channels, 0, 4, all);
  joined.append(PixelRuns::keep(std::span(dense).subspan(2 * w), 2, w, channels, 2, 4, all));
  joined.compact();
  // A plane 6 wide: columns 4 and 5 of each row come from the runs.
  std::vector<float> plane(6 * 4, 0.0f);
  joined.paste(plane, 6, 0, 4);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 6; ++x)
      EXPECT_EQ(plane[y * 6 + x], x < 4 ? 0.0f : dense[y * w + (x - 4)]) << y << "," << x;
  // Nothing kept: nothing pasted.
  const PixelRuns none = PixelRuns::keep(dense, 4, w, channels, 0, 0, [](uint32_t, uint32_t) { return false; });
  EXPECT_TRUE(none.empty());
  std::vector<float> untouched(w * 4, 7.0f);
  none.paste(untouched, w, 0, 4);
  EXPECT_EQ(untouched, std::vector<float>(w * 4, 7.0f));
}

}  // namespace
}  // namespace zv
