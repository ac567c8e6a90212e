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

// Row y's samples, edges repeated as the filter repeats them.
std::vector<float> padded_row(const std::vector<float>& src, int w, int h, int k, int y) {
  const int before = (k - 1) / 2;
  std::vector<float> row(size_t(w + k - 1) * 8);
  y = std::clamp(y, 0, h - 1);
  for (int j = 0; j < w + k - 1; ++j) {
    const int x = std::clamp(j - before, 0, w - 1);
    std::memcpy(&row[size_t(j) * 8], &src[(size_t(y) * w + x) * 8], 8 * sizeof(float));
  }
  return row;
}

// Rows of eight channels through the kept or the recomputed column window
// (the leaving row's sums taken off the entering row's in one pass); the
// means of every row.
std::vector<float> streamed(const std::vector<float>& src, int w, int h, int k, bool recompute) {
  const int before = (k - 1) / 2;
  std::vector<float> out(src.size());
  std::vector<double> sums(size_t(w) * 8);
  ColumnWindow kept;
  ExactColumnWindow exact;
  kept.reset(k, sums.size());
  exact.reset(k, sums.size());
  int done = 0;
  for (int t = 0; t < h + k - 1; ++t) {
    float* row_out = out.data() + size_t(done) * w * 8;
    const std::vector<float> entering = padded_row(src, w, h, k, t - before);
    bool full = false;
    if (recompute) {
      if (exact.full()) {
        row_window_difference_sums8(entering.data(), padded_row(src, w, h, k, t - k - before).data(), size_t(w), k,
                                    sums.data());
      } else {
        row_window_sums8(entering.data(), size_t(w), k, sums.data());
      }
      full = exact.push(sums.data(), row_out);
    } else {
      row_window_sums8(entering.data(), size_t(w), k, kept.next());
      full = kept.push(row_out);
    }
    done += full;
  }
  EXPECT_EQ(done, h);
  return out;
}

// Each channel of the eight through the library's filter.
void expect_library_means(const std::vector<float>& src, const std::vector<float>& got, int w, int h, int k) {
  for (int ch = 0; ch < 8; ++ch) {
    std::vector<float> plane(size_t(w) * h), want(plane.size());
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = src[i * 8 + size_t(ch)];
    box_blur(plane.data(), uint32_t(w), uint32_t(h), 1, k, want.data());
    for (size_t i = 0; i < plane.size(); ++i) ASSERT_EQ(got[i * 8 + size_t(ch)], want[i]) << "channel " << ch << " at " << i;
  }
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
    expect_library_means(src, streamed(src, c.w, c.h, c.k, false), c.w, c.h, c.k);
  }
}

// Products of two byte fractions, the first pass's samples: their sums are
// exact, so the leaving row summed again gives the same means.
TEST(MattingWindowSums, RecomputedLeavingRowsEqualTheLibraryFilterOnByteProducts) {
  struct Case {
    int w, h, k;
  } cases[] = {{300, 200, 90}, {5, 3, 90}, {64, 40, 6}};
  std::mt19937 rng(5);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " k" + std::to_string(c.k));
    std::vector<float> src(size_t(c.w) * c.h * 8);
    for (auto& v : src) v = float(rng() % 256) * (1.f / 255.f) * (float(rng() % 256) * (1.f / 255.f));
    expect_library_means(src, streamed(src, c.w, c.h, c.k, true), c.w, c.h, c.k);
  }
}

}  // namespace
}  // namespace zv::portrait_matting
