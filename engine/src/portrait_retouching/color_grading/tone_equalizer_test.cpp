/*
 * Checks the tone equaliser from its parts up to the whole step: target gains, the fitted band
 * curve, the box mean, the guided filter, luminance smoothing, then shadows and highlights on
 * three planes. The box mean and the guided filter are compared with slower, plainer versions
 * written here, one bit for bit and the other within a tolerance. Tests that change the thread
 * count set it back to 0 at their end, since the setting outlasts the test.
 */
#include "portrait_retouching/color_grading/tone_equalizer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/color_grading/color_space.hpp"

namespace zv::color_grading {
namespace {

TEST(ToneEqualizer, TargetsAtFullShadows) {
  const auto t = tone_targets(1.0f, 0.0f);
  // Each value is 2^(2 × shadow weight), as the highlights slider is 0: at −8 EV the weight 0.6065
  // gives 2^1.213 = 2.318, and the peak weight 1 at −6 EV (index 2) gives 4.
  const float expected[9] = {2.318f, 3.399f, 4.000f, 3.399f, 2.318f, 1.568f, 1.206f, 1.063f, 1.016f};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(t[i], expected[i], 1e-3f) << i;
  EXPECT_NEAR(tone_targets(-1.0f, 0.0f)[2], 0.25f, 1e-6f);
}

TEST(ToneEqualizer, FitFollowsTheTargets) {
  const auto flat = band_weights(0.0f, 0.0f);
  ASSERT_TRUE(flat.has_value());
  // With both sliders at 0 every target is 2^0 = 1, but eight Gaussians fitted to nine samples can
  // only come near a flat curve. The looser bound covers the ripple between the samples; the next
  // loop holds the samples themselves to 0.007.
  for (float ev = -8.0f; ev <= 0.0f; ev += 0.125f) EXPECT_NEAR(band_gain(*flat, ev), 1.0f, 0.02f) << ev;
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(band_gain(*flat, float(i - 8)), 1.0f, 0.007f);
  for (auto [s, h] : {std::pair{1.f, 0.f}, {-1.f, 0.f}, {0.f, 1.f}, {0.f, -1.f}, {1.f, 1.f}}) {
    const auto g = band_weights(s, h);
    ASSERT_TRUE(g.has_value());
    const auto t = tone_targets(s, h);
    // The error is taken as a ratio because the targets run from 0.25 to above 4, where one
    // absolute bound would be too strict at one end or too loose at the other.
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(band_gain(*g, float(i - 8)) / t[i], 1.0f, 0.02f) << s << h << i;
  }
  const auto up = band_weights(1.0f, 0.0f);
  // The target here is exactly 4, the upper clamp, so any overshoot of the fit is cut off and the
  // tolerance only admits a shortfall.
  EXPECT_NEAR(std::clamp(band_gain(*up, -6.0f), 0.25f, 4.0f), 4.0f, 0.08f);
  const auto down = band_weights(-1.0f, 0.0f);
  EXPECT_LT(band_gain(*down, -6.0f), 0.25f);  // dips below: clamped to exactly 0.25
  const auto both = band_weights(1.0f, 1.0f);
  // Both sliders add up in the exponent: the targets at −6, −4 and −2 EV are about 4.47, 4.37 and
  // 4.62. band_gain must return such values unclamped, as the limit of 4 belongs to its callers.
  for (float ev : {-6.0f, -4.0f, -2.0f}) EXPECT_GT(band_gain(*both, ev), 4.0f) << ev;
}

TEST(ToneEqualizer, GainQueryReturnsEightValues) {
  const auto gains = solve_tone_equalizer_gains(0.3f, -0.4f);
  ASSERT_TRUE(gains.has_value());
  ASSERT_EQ(gains->size(), 8u);
  const auto direct = band_weights(0.3f, -0.4f);
  for (int j = 0; j < 8; ++j) EXPECT_EQ((*gains)[j], (*direct)[j]);
}

TEST(BoxMean, BorderWindowsCountOnlyInsidePixels) {
  const uint32_t w = 20, h = 15;
  std::vector<float> plane(w * h);
  for (uint32_t i = 0; i < w * h; ++i) plane[i] = float(i % 7) + 0.25f * float(i / w);
  const auto mean = box_mean(plane, w, h, 8);
  // The radius of 8 is clipped differently at each point: the two corners keep 9 × 9 pixels, (10,
  // 7) keeps 17 × 15 and (3, 12) keeps 12 × 11.
  for (auto [x, y] : {std::pair{0u, 0u}, {19u, 14u}, {10u, 7u}, {3u, 12u}}) {
    double sum = 0;
    int count = 0;
    for (int yy = int(y) - 8; yy <= int(y) + 8; ++yy)
      for (int xx = int(x) - 8; xx <= int(x) + 8; ++xx)
        if (xx >= 0 && yy >= 0 && xx < int(w) && yy < int(h)) sum += plane[yy * w + xx], ++count;
    if (x == 0 && y == 0) {
      EXPECT_EQ(count, 81);  // the corner covers 9 × 9
    }
    EXPECT_NEAR(mean[y * w + x], sum / count, 1e-5) << x << "," << y;
  }
}

// The box mean through one f64 summed-area table of the whole frame, each
// entry summed along its row and then down its column.
std::vector<float> whole_frame_table_mean(const std::vector<float>& in, uint32_t w, uint32_t h, uint32_t r) {
  const std::size_t w1 = w + 1;
  std::vector<double> sat(w1 * (h + 1), 0.0);
  for (std::size_t k = 1; k <= h; ++k) {
    double acc = 0.0;
    for (std::size_t j = 1; j <= w; ++j) sat[k * w1 + j] = (acc += in[(k - 1) * w + j - 1]);
  }
  // Starts at row 2 because row 0 is zero and row 1 is already complete. Adding down only after
  // the row sums are finished keeps the order of additions that box_mean uses, which exact
  // equality depends on.
  for (std::size_t k = 2; k <= h; ++k)
    for (std::size_t j = 1; j <= w; ++j) sat[k * w1 + j] += sat[(k - 1) * w1 + j];
  std::vector<float> out(std::size_t(w) * h);
  for (std::size_t y = 0; y < h; ++y) {
    // y0 and y1 index table rows, with y1 one past the window: h = 15, r = 8, y = 12 gives 4 and
    // 15, so 11 rows.
    const std::size_t y0 = y > r ? y - r : 0, y1 = std::min<std::size_t>(y + r, h - 1) + 1;
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t x0 = x > r ? x - r : 0, x1 = std::min<std::size_t>(x + r, w - 1);
      // The four corners are combined in the same order as in mean_row; another order could round
      // differently.
      const double sum = sat[y1 * w1 + x1 + 1] - sat[y0 * w1 + x1 + 1] - sat[y1 * w1 + x0] + sat[y0 * w1 + x0];
      out[y * w + x] = float(sum / double((x1 - x0 + 1) * (y1 - y0)));
    }
  }
  return out;
}

// The table is built in bands of rows over a ring, on the pool in separate
// row and column steps: tall planes whose windows span several bands, reach
// past the ends or cover the whole plane, and whole photos, must give the
// whole-frame table's means bit for bit, on one thread and on all.
TEST(BoxMean, BandedTableMatchesWholeFrameTable) {
  struct Case {
    uint32_t w, h, r;
  };
  // Sizes sit around the band lengths of 64 rows on one thread and 256 on several: 257 rows leave
  // a last pooled band of one row, and 63 rows fit in a single band. A width of 129 leaves one
  // column for the second 128-column chunk, and r = 0 makes each window a single pixel.
  for (const Case c : {Case{37, 301, 8}, Case{64, 257, 40}, Case{5, 200, 150}, Case{90, 63, 2}, Case{3, 1, 1},
                       Case{129, 400, 0}, Case{203, 131, 3}, Case{16, 70, 7}, Case{2000, 1333, 54},
                       Case{1001, 700, 120}}) {
    std::vector<float> plane(std::size_t(c.w) * c.h);
    std::mt19937 rng(c.w * 131 + c.h);
    std::uniform_real_distribution<float> dist(0.0f, 1.0f);
    for (float& v : plane) v = dist(rng);
    const auto expected = whole_frame_table_mean(plane, c.w, c.h, c.r);
    for (int threads : {1, 0}) {
      set_parallel_threads(threads);
      EXPECT_EQ(box_mean(plane, c.w, c.h, c.r), expected) << c.w << "x" << c.h << " r" << c.r << " t" << threads;
    }
  }
  set_parallel_threads(0);
}

// Straight double-precision guided filter with brute-force window means.
std::vector<double> reference_guided(const std::vector<float>& in, int w, int h, int r, double eps) {
  auto mean = [&](const std::vector<double>& p) {
    std::vector<double> out(p.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double s = 0;
        int n = 0;
        for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy)
          for (int xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx) s += p[yy * w + xx], ++n;
        out[y * w + x] = s / n;
      }
    return out;
  };
  std::vector<double> i(in.begin(), in.end()), ii(in.size()), a(in.size()), b(in.size()), q(in.size());
  for (std::size_t k = 0; k < i.size(); ++k) ii[k] = i[k] * i[k];
  const auto mi = mean(i), mii = mean(ii);
  for (std::size_t k = 0; k < i.size(); ++k) {
    // Where the window is flat, var is 0, so a is 0 and b the mean: the pixel is smoothed. Where
    // var far exceeds eps, a nears 1 and the pixel is kept.
    const double var = mii[k] - mi[k] * mi[k];
    a[k] = var / (var + eps);
    b[k] = mi[k] - a[k] * mi[k];
  }
  const auto ma = mean(a), mb = mean(b);
  for (std::size_t k = 0; k < i.size(); ++k) q[k] = ma[k] * i[k] + mb[k];
  return q;
}

TEST(GuidedFilter, AgreesWithDoubleReference) {
  const int w = 61, h = 47;
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> noise(-0.01f, 0.01f);
  std::vector<float> plane(w * h);
  // The step at x = 30 gives a variance near 0.075² = 0.0056, far above an eps of 1e-4, so the
  // edge is kept; the noise alone has about 3.3e-5, below it, and is smoothed.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) plane[y * w + x] = (x < 30 ? 0.05f : 0.2f) + 0.001f * y + noise(rng);
  for (auto [r, eps] : {std::pair{8u, 1e-4f}, {3u, 1e-3f}, {20u, 1e-4f}}) {
    const auto ours = guided_filter(plane, w, h, r, eps);
    const auto ref = reference_guided(plane, w, h, int(r), eps);
    double worst = 0;
    for (std::size_t k = 0; k < ours.size(); ++k) worst = std::max(worst, std::fabs(ours[k] - ref[k]));
    EXPECT_LT(worst, 1e-4) << "radius " << r;
  }
}

TEST(SmoothLuminance, NormalisesMedianAndRejectsBadShapes) {
  EXPECT_TRUE(smooth_luminance_guided(std::vector<float>(6, 1.0f), 0, 6).empty());
  EXPECT_TRUE(smooth_luminance_guided(std::vector<float>(5, 1.0f), 2, 3).empty());
  const auto uniform = smooth_luminance_guided(std::vector<float>(30 * 20, 0.37f), 30, 20);
  ASSERT_EQ(uniform.size(), 600u);
  // The median 0.37 is scaled to 1/16, and with no variance the filter returns the mean.
  for (float v : uniform) EXPECT_NEAR(v, 0.0625f, 1e-6f);
  const auto black = smooth_luminance_guided(std::vector<float>(100, 0.0f), 10, 10);
  // The scale multiplies zeros here, so the result is the 1e-10 floor, which keeps a later log2
  // finite.
  for (float v : black) EXPECT_NEAR(v, 1e-10f, 1e-12f);
}

// The plane handed over is smoothed in its own memory; the result must be
// the one a caller that keeps its plane gets.
TEST(SmoothLuminance, TakingThePlaneGivesTheSameValues) {
  const uint32_t w = 37, h = 29;
  std::vector<float> lum(std::size_t(w) * h);
  for (std::size_t i = 0; i < lum.size(); ++i) lum[i] = 0.5f + 0.45f * std::sin(float(i) * 0.31f) * std::cos(float(i % w));
  const std::vector<float> kept = smooth_luminance_guided(std::span<const float>(lum), w, h);
  // A copy, because the rvalue overload overwrites its plane with normalised values and then gives
  // it up.
  std::vector<float> handed = lum;
  EXPECT_EQ(smooth_luminance_guided(std::move(handed), w, h), kept);
}

TEST(ShadowsHighlights, UniformImageGetsTheGainAtMinusFourEv) {
  const uint32_t w = 24, h = 16;
  const float lin = 0.2f;
  std::vector<float> r(w * h, pp_to_gamma(lin)), g = r, b = r;
  const auto prep = prepare_shadows_highlights(0.6f, 0.0f);
  ASSERT_TRUE(prep.active && prep.use_factors);
  apply_shadows_highlights(prep, r, g, b, w, h);
  std::array<float, 8> gains;
  std::copy(prep.factors, prep.factors + 8, gains.begin());
  // A uniform plane normalises to 1/16 whatever its level, and log2(1/16) = −4, so lin has no
  // effect on the gain chosen.
  const float expect = std::clamp(band_gain(gains, -4.0f), 0.25f, 4.0f);
  for (std::size_t i = 0; i < r.size(); ++i) EXPECT_NEAR(pp_from_gamma(g[i]), lin * expect, 1e-4f);
  EXPECT_FALSE(prepare_shadows_highlights(0.0f, 0.0f).active);
  // The activity test is strictly greater than 1e-5, so a slider at exactly that value still
  // counts as off.
  EXPECT_FALSE(prepare_shadows_highlights(1e-5f, 0.0f).active);
  // Planes of the wrong length are left alone.
  std::vector<float> short_plane(3, 0.5f);
  apply_shadows_highlights(prep, short_plane, short_plane, short_plane, w, h);
  EXPECT_EQ(short_plane[0], 0.5f);
}

TEST(ShadowsHighlights, ResultDoesNotDependOnThreadCount) {
  const uint32_t w = 97, h = 83;
  std::vector<float> base(w * h);
  // 37 and 101 share no factor, so neighbouring pixels jump between 101 levels from 0.02 to about
  // 0.91 and the filter has real variance to work on.
  for (uint32_t i = 0; i < w * h; ++i) base[i] = pp_to_gamma(0.02f + 0.9f * float((i * 37) % 101) / 101.0f);
  auto run = [&](int threads) {
    set_parallel_threads(threads);
    std::vector<float> r = base, g = base, b = base;
    apply_shadows_highlights(prepare_shadows_highlights(0.8f, -0.5f), r, g, b, w, h);
    // One plane stands for all three: they start equal and each pixel's gain is applied to them
    // alike.
    return r;
  };
  const auto one = run(1);
  const auto all = run(0);
  set_parallel_threads(0);
  EXPECT_EQ(one, all);
}

}  // namespace
}  // namespace zv::color_grading
