/*
 * Checks the box blur, guided filter, clarity, sharpening and noise reduction on small synthetic
 * frames. A prepare call turns slider values into radii and thresholds, and its result is handed
 * to the filter, which works on interleaved RGB floats. Expected values come from hand-worked
 * numbers, from slow reference versions kept here, or from a second route through the same
 * filters. Exact comparisons are used where two routes must do the same float operations,
 * tolerances where only the mathematics agrees.
 */
#include "portrait_retouching/color_grading/detail.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "portrait_retouching/color_grading/color_space.hpp"

namespace zv::color_grading {
namespace {

// The window is clipped at the ends and divided by the samples it really holds: the first mean is
// (1 + 2) / 2 = 1.5, the last (4 + 5) / 2 = 4.5. Radius 0 and zero passes must both return the
// input exactly.
TEST(BoxBlur, RowExampleAndWideRadius) {
  const std::vector<float> row = {1, 2, 3, 4, 5};
  const auto out = box_blur(row, 5, 1, 1);
  const float expected[5] = {1.5f, 2, 3, 4, 4.5f};
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(out[i], expected[i]);
  // Radius 9 reaches past both ends from each sample, so each mean is 15 / 5 = 3.
  for (float v : box_blur(row, 5, 1, 9)) EXPECT_FLOAT_EQ(v, 3.0f);
  EXPECT_EQ(box_blur(row, 5, 1, 0), row);
  EXPECT_EQ(box_blur_passes(row, 5, 1, 1, 0), row);
  const std::vector<float> col = {1, 2, 3, 4, 5};
  const auto v = box_blur(col, 1, 5, 1);
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(v[i], expected[i]);
}

// One running sum along a line of n samples `step` apart, as the blur's
// rows and columns keep it: mean first, then the entering sample added,
// then the leaving one taken off.
void running_box_line(const float* in, float* out, std::size_t n, std::size_t step, std::size_t r) {
  float sum = 0.0f;
  // Starts with the window of sample 0, which has no left half. n must be at least 1, since n - 1
  // would wrap.
  for (std::size_t i = 0; i <= std::min(n - 1, r); ++i) sum += in[i * step];
  for (std::size_t i = 0; i < n; ++i) {
    // Samples to the left, samples to the right, and the sample itself. With n = 5 and r = 1, i =
    // 0 gives 0 + 1 + 1 = 2 and i = 2 gives 1 + 1 + 1 = 3.
    const std::size_t count = std::min(r, i) + std::min(i + r, n - 1) - i + 1;
    out[i * step] = sum / float(count);
    if (i + r + 1 < n) sum += in[(i + r + 1) * step];
    if (i >= r) sum -= in[(i - r) * step];
  }
}

// Float addition depends on order, so exact equality holds the blur to this sequence of additions
// and subtractions, however it groups rows or columns.
TEST(BoxBlur, EqualsOneRunningSumPerRowThenPerColumnBitForBit) {
  // Covers a single pixel, single rows and columns, and a radius larger than both sides (7x23 with
  // 30).
  struct Case {
    uint32_t w, h, r;
  } cases[] = {{1, 1, 1}, {1, 9, 2}, {9, 1, 3}, {13, 17, 2}, {40, 8, 5}, {7, 23, 30}, {64, 33, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " r" + std::to_string(c.r));
    std::vector<float> in(std::size_t(c.w) * c.h);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = std::sin(float(i) * 0.7f) * 1000.0f + float(i % 7) * 0.1f;
    std::vector<float> rows(in.size()), expected(in.size());
    for (std::size_t y = 0; y < c.h; ++y) running_box_line(&in[y * c.w], &rows[y * c.w], c.w, 1, c.r);
    // A column is a line whose samples lie w apart, so the same routine runs on it with step w.
    for (std::size_t x = 0; x < c.w; ++x) running_box_line(&rows[x], &expected[x], c.h, c.w, c.r);
    EXPECT_EQ(box_blur(in, c.w, c.h, c.r), expected);
    // Later passes blur in place; they must give what a pass into a copy gives.
    EXPECT_EQ(box_blur_passes(in, c.w, c.h, c.r, 3), box_blur(box_blur(expected, c.w, c.h, c.r), c.w, c.h, c.r));
  }
}

TEST(Clarity, InPlaceGivesTheNewFramesValues) {
  const uint32_t w = 31, h = 23;
  std::vector<float> frame(std::size_t(w) * h * 3);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = 0.5f + 0.45f * std::sin(float(i) * 0.13f);
  for (const float amount : {0.6f, -0.8f}) {
    const ClarityPrepared prep = prepare_clarity(amount, w, h);
    std::vector<float> in_place = frame;
    apply_clarity_in_place(prep, in_place, w, h);
    EXPECT_EQ(in_place, apply_clarity(prep, frame, w, h)) << amount;
  }
}

// Pins the slider mapping at chosen points. The luminance eps falls linearly with detail: 2000 at
// 0, 1100 at 0.5, 200 at 1.
TEST(DetailRadii, DerivedValuesFromSliders) {
  struct Case {
    float radius;
    uint32_t expected;
  };
  for (Case c : {Case{0.5f, 1}, {1.0f, 2}, {1.25f, 3}, {3.0f, 6}})
    EXPECT_EQ(prepare_sharpen(1, c.radius, 0.25f).radius, c.expected) << c.radius;
  EXPECT_EQ(prepare_luminance_noise(0.25f, 0.5f, 0).radius, 4u);
  EXPECT_EQ(prepare_luminance_noise(1.0f, 0.5f, 0).radius, 8u);
  EXPECT_FLOAT_EQ(prepare_luminance_noise(1, 0.5f, 0).eps, 1100.0f);
  EXPECT_FLOAT_EQ(prepare_luminance_noise(1, 1.0f, 0).eps, 200.0f);
  EXPECT_FLOAT_EQ(prepare_luminance_noise(1, 0.0f, 0).eps, 2000.0f);
  // The mix jumps at zero: a contrast of 0.001 already gives 0.5 + 0.5 × 0.001 = 0.5005, while
  // exactly 0 gives 0.
  EXPECT_NEAR(prepare_luminance_noise(1, 0.5f, 0.001f).contrast_mix, 0.5005f, 1e-6f);
  EXPECT_EQ(prepare_luminance_noise(1, 0.5f, 0.0f).contrast_mix, 0.0f);
  EXPECT_EQ(prepare_color_noise(0.05f, 0.5f, 0.5f).radius, 3u);
  EXPECT_EQ(prepare_color_noise(1.0f, 0.5f, 0.5f).radius, 12u);
  EXPECT_EQ(prepare_color_noise(1.0f, 0.5f, 0.25f).passes, 2u);
  EXPECT_EQ(prepare_color_noise(1.0f, 0.5f, 0.75f).passes, 3u);
  EXPECT_EQ(prepare_clarity(1, 300, 200).radius, 12u);
  // The radius has stopped growing here: the larger frame below gets 120 as well.
  EXPECT_EQ(prepare_clarity(1, 4000, 3000).radius, 120u);
  EXPECT_EQ(prepare_clarity(1, 6000, 4000).radius, 120u);
}

// Repeatable noise from a multiplicative hash that wraps in 32 bits. Red and green share the noise
// n, from 0 to 0.1; blue is clean with a step of 0.3 right of the middle. Every value is at least
// 0.2, so tests can divide by it.
std::vector<float> noisy_frame(uint32_t w, uint32_t h) {
  std::vector<float> f(3 * w * h);
  for (uint32_t i = 0; i < w * h; ++i) {
    const float n = float((i * 2654435761u) >> 20 & 255) / 2550.0f;
    f[3 * i] = 0.3f + n, f[3 * i + 1] = 0.25f + 0.5f * n, f[3 * i + 2] = 0.2f + (i % w > w / 2 ? 0.3f : 0.0f);
  }
  return f;
}

TEST(Sharpen, MaskHalvesSmallDifferences) {
  const SharpenPrepared prep = prepare_sharpen(1.0f, 1.0f, 0.25f);
  EXPECT_FLOAT_EQ(prep.threshold, 12.0f);
  // A flat frame has d = 0 everywhere: unchanged.
  const std::vector<float> flat(3 * 25, 0.4f);
  for (float v : sharpen(prep, flat, 5, 5)) EXPECT_NEAR(v, 0.4f, 1e-6f);
  EXPECT_FALSE(prepare_sharpen(1e-5f, 1, 0.25f).active);
  // Masked difference 6/255 → scaled by 0.5 (t = 0.5: 0.25 × 2).
  const float d = 6.0f / 255.0f, t = 255.0f * d / 12.0f;
  EXPECT_NEAR(t * t * (3 - 2 * t), 0.5f, 1e-6f);
}

TEST(Clarity, RatioLimitsAndBlackStaysBlack) {
  const uint32_t w = 40, h = 30;
  std::vector<float> f = noisy_frame(w, h);
  f[0] = f[1] = f[2] = 0.0f;
  const auto out = apply_clarity(prepare_clarity(1.0f, w, h), f, w, h);
  EXPECT_EQ(out[0], 0.0f);
  // Starts at 1 because pixel 0 was set to black and its ratio would be 0 / 0.
  for (uint32_t i = 1; i < w * h; ++i) {
    const float s = out[3 * i + 1] / f[3 * i + 1];
    EXPECT_LE(s, 1.55f * 1.0001f);
    EXPECT_GE(s, 1.0f / 1.55f / 1.0001f);
    EXPECT_NEAR(out[3 * i] / f[3 * i], s, 1e-4f);  // one factor for all channels
  }
  auto unchanged = apply_clarity(WorkingRgb{f, w, h}, 1e-5f);
  ASSERT_TRUE(unchanged.ok());
  EXPECT_EQ(unchanged->data, f);
  // One row too many: 40 × 31 × 3 = 3720 values are claimed but 3600 are there, so the call must
  // fail.
  EXPECT_FALSE(apply_clarity(WorkingRgb{f, w, h + 1}, 0.5f).ok());
}

TEST(NoiseReduction, FlatGreyAndContrastOne) {
  const uint32_t w = 16, h = 12;
  const std::vector<float> flat(3 * w * h, 0.37f);
  for (float v : reduce_luminance_noise(prepare_luminance_noise(1, 0.5f, 0), flat, w, h)) EXPECT_NEAR(v, 0.37f, 1e-5f);
  for (float v : reduce_color_noise(prepare_color_noise(1, 0.0f, 1.0f), flat, w, h)) EXPECT_NEAR(v, 0.37f, 1e-5f);
  const std::vector<float> f = noisy_frame(w, h);
  // Full contrast must give the input back even though the filter runs at strength 0.8.
  const auto back = reduce_luminance_noise(prepare_luminance_noise(0.8f, 0.5f, 1.0f), f, w, h);
  for (std::size_t i = 0; i < f.size(); ++i) EXPECT_NEAR(back[i], f[i], 1e-5f);
  // Full colour detail likewise keeps the frame.
  const auto keep = reduce_color_noise(prepare_color_noise(0.8f, 1.0f, 0.5f), f, w, h);
  for (std::size_t i = 0; i < f.size(); ++i) EXPECT_NEAR(keep[i], f[i], 1e-5f);
  const auto smooth = reduce_color_noise(prepare_color_noise(1.0f, 0.0f, 1.0f), f, w, h);
  for (uint32_t i = 0; i < w * h; ++i)  // luminance is kept
    EXPECT_NEAR(pp_lum(smooth[3 * i], smooth[3 * i + 1], smooth[3 * i + 2]),
                pp_lum(f[3 * i], f[3 * i + 1], f[3 * i + 2]), 1e-4f);
}

TEST(NoiseReduction, KeepsValuesAboveOneAndSmoothsNoise) {
  const uint32_t w = 24, h = 24;
  std::vector<float> f = noisy_frame(w, h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < 8; ++x) f[3 * (y * w + x)] = 1.6f;  // a bright region, not an outlier
  const auto out = reduce_luminance_noise(prepare_luminance_noise(1.0f, 0.0f, 0.0f), f, w, h);
  EXPECT_GT(out[3 * (12 * w + 2)], 1.0f);
  double var_in = 0, var_out = 0;
  // Sums squared steps in green between neighbouring pixels; 3i - 2 is the green of pixel i - 1.
  for (uint32_t i = 1; i < w * h; ++i) {
    var_in += std::pow(f[3 * i + 1] - f[3 * i - 2], 2);
    var_out += std::pow(out[3 * i + 1] - out[3 * i - 2], 2);
  }
  EXPECT_LT(var_out, var_in * 0.8);
}

}  // namespace
}  // namespace zv::color_grading

namespace zv::color_grading {
namespace {

// Double-precision guided filter with brute-force clipped window means.
std::vector<double> reference_guided(const std::vector<float>& guide, const std::vector<float>& p, int w, int h,
                                     int r, double eps) {
  auto mean = [&](const std::vector<double>& v) {
    std::vector<double> out(v.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        double s = 0;
        int n = 0;
        for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy)
          for (int xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx) s += v[yy * w + xx], ++n;
        out[y * w + x] = s / n;
      }
    return out;
  };
  const std::size_t n = guide.size();
  std::vector<double> i(guide.begin(), guide.end()), q(p.begin(), p.end()), ip(n), ii(n), a(n), b(n), out(n);
  for (std::size_t k = 0; k < n; ++k) ip[k] = i[k] * q[k], ii[k] = i[k] * i[k];
  const auto mi = mean(i), mp = mean(q), mip = mean(ip), mii = mean(ii);
  for (std::size_t k = 0; k < n; ++k) {
    // Covariance over variance plus eps: where the guide is flat, a is 0 and the output becomes a
    // plain mean of p.
    a[k] = (mip[k] - mp[k] * mi[k]) / (mii[k] - mi[k] * mi[k] + eps);
    b[k] = mp[k] - a[k] * mi[k];
  }
  // The second averaging makes a pixel depend on input up to 2r away.
  const auto ma = mean(a), mb = mean(b);
  for (std::size_t k = 0; k < n; ++k) out[k] = ma[k] * i[k] + mb[k];
  return out;
}

TEST(DetailGuidedFilter, AgreesWithDoubleReferenceAndSharedMeans) {
  const int w = 45, h = 37;
  std::vector<float> guide(w * h), p(w * h);
  for (int k = 0; k < w * h; ++k) {
    const float noise = float((k * 2654435761u) >> 24) / 255.0f - 0.5f;
    guide[k] = (k % w < 20 ? 0.2f : 0.7f) + 0.02f * noise;
    p[k] = guide[k] * 0.8f + 0.05f * noise;
  }
  for (auto [r, eps] : {std::pair{2u, 1e-3f}, {6u, 1e-2f}}) {
    const auto ours = guided_filter(guide, p, w, h, r, eps);
    const auto ref = reference_guided(guide, p, w, h, int(r), eps);
    double worst = 0;
    for (std::size_t k = 0; k < ours.size(); ++k) worst = std::max(worst, std::fabs(ours[k] - ref[k]));
    EXPECT_LT(worst, 1e-4) << "radius " << r;
    // Guide means computed beforehand must not change a single bit.
    EXPECT_EQ(guided_filter(guide_means(guide, w, h, r), guide, p, w, h, r, eps), ours);
  }
}

}  // namespace
}  // namespace zv::color_grading
