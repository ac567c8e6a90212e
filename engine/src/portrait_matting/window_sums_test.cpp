// The streamed window sums against the library's box filter over a whole
// plane: equal bit for bit, also where samples of very different sizes
// meet and the double sums round.
#include "portrait_matting/window_sums.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "portrait_matting/postprocess.hpp"

namespace zv::portrait_matting {
namespace {

// Rows of eight channels through both windows, edges repeated as the
// filter repeats them; the means of every row.
std::vector<float> streamed(const std::vector<float>& src, int w, int h, int k) {
  const int before = (k - 1) / 2;
  std::vector<float> row(size_t(w + k - 1) * 8), out(src.size());
  ColumnWindow column;
  column.reset(k, size_t(w) * 8);
  int done = 0;
  for (int t = 0; t < h + k - 1; ++t) {
    const int y = std::clamp(t - before, 0, h - 1);
    for (int j = 0; j < w + k - 1; ++j) {
      const int x = std::clamp(j - before, 0, w - 1);
      std::memcpy(&row[size_t(j) * 8], &src[(size_t(y) * w + x) * 8], 8 * sizeof(float));
    }
    row_window_sums8(row.data(), size_t(w), k, column.next());
    if (column.push(out.data() + size_t(done) * w * 8)) ++done;
  }
  EXPECT_EQ(done, h);
  return out;
}

TEST(MattingWindowSums, StreamedRowsEqualTheLibraryFilterBitForBit) {
  struct Case {
    int w, h, k;
  } cases[] = {{300, 120, 90}, {301, 37, 6}, {97, 20, 5}, {3, 2, 90}, {1, 1, 6}, {40, 9, 1}};
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " k" + std::to_string(c.k));
    std::vector<float> src(size_t(c.w) * c.h * 8);
    // Tiny samples beside large ones, so the double sums do not come out exact.
    for (auto& v : src) v = float(rng() % 1000) / 999.f * (rng() % 3 == 0 ? 1e-12f : 1.f);
    const std::vector<float> got = streamed(src, c.w, c.h, c.k);
    for (int ch = 0; ch < 8; ++ch) {
      std::vector<float> plane(size_t(c.w) * c.h), want(plane.size());
      for (size_t i = 0; i < plane.size(); ++i) plane[i] = src[i * 8 + size_t(ch)];
      box_blur(plane.data(), uint32_t(c.w), uint32_t(c.h), 1, c.k, want.data());
      for (size_t i = 0; i < plane.size(); ++i) ASSERT_EQ(got[i * 8 + size_t(ch)], want[i]) << "channel " << ch << " at " << i;
    }
  }
}

}  // namespace
}  // namespace zv::portrait_matting
