/*
 * Smooths one face crop by way of a grey layer. The luma of the crop goes through a guided filter,
 * and the amplified gap between that base and the luma is averaged along rows, then columns, and
 * centred on 0.5. neutral_gray_skin then blends the layer into each channel with soft light,
 * weighted by mask and degree.
 */
#include "portrait_retouching/pipeline/neutral_gray.hpp"

#include <algorithm>
#include <cmath>

#include "common/image/working_rgb_kernels.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/color_grading/tone_equalizer.hpp"

namespace zv::pipeline {

namespace {

constexpr float kBaseEps = 0.0003f;
constexpr float kDetailGain = 12.0f;

// Clamped first, since conversion from the working space can give values outside 0 … 1.
float enc(float v) { return working_rgb::srgb_encode(std::clamp(v, 0.0f, 1.0f)); }

uint32_t scaled_radius(float side, float factor, float lo, float hi) {
  return uint32_t(std::clamp(std::round(side * factor), lo, hi));
}

// Mean along one axis over the window cut at the borders.
std::vector<float> box_mean_axis(const std::vector<float>& in, std::size_t w, std::size_t h, std::size_t r,
                                 bool along_rows) {
  // Each line gets a running sum, so a window costs one subtraction whatever its radius. Windows
  // shrink at the ends and divide by their real size: with r = 2, index 0 averages entries 0 to 2
  // and divides by 3. The test i > r keeps the unsigned subtraction from wrapping.
  std::vector<float> out(in.size());
  const std::size_t lines = along_rows ? h : w, len = along_rows ? w : h;
  const std::size_t step = along_rows ? 1 : w, line_step = along_rows ? w : 1;
  parallel_rows(lines, [&](std::size_t a, std::size_t b) {
    // One buffer serves all lines of a chunk: entry 0 stays 0 and the rest are overwritten per
    // line.
    std::vector<double> prefix(len + 1);
    for (std::size_t l = a; l < b; ++l) {
      const std::size_t origin = l * line_step;
      for (std::size_t i = 0; i < len; ++i) prefix[i + 1] = prefix[i] + in[origin + i * step];
      for (std::size_t i = 0; i < len; ++i) {
        const std::size_t lo = i > r ? i - r : 0, hi = std::min(i + r, len - 1);
        out[origin + i * step] = float((prefix[hi + 1] - prefix[lo]) / double(hi - lo + 1));
      }
    }
  });
  return out;
}

}  // namespace

// At least 1 for an empty side, though the lower bounds then decide: 20 and 8.
NeutralGrayRadii neutral_gray_radii(uint32_t width, uint32_t height) {
  const float s = float(std::max<uint32_t>(std::min(width, height), 1));
  return {scaled_radius(s, 0.065f, 20, 64), scaled_radius(s, 0.022f, 8, 24)};
}

std::vector<float> neutral_gray_layer(std::span<const float> luma, uint32_t width, uint32_t height) {
  const NeutralGrayRadii r = neutral_gray_radii(width, height);
  const std::vector<float> base = color_grading::guided_filter(luma, width, height, r.base, kBaseEps);
  std::vector<float> detail(luma.size());
  // Positive where a pixel is darker than its surroundings, which puts the grey above 0.5 and
  // lifts it.
  for (std::size_t i = 0; i < detail.size(); ++i) detail[i] = kDetailGain * (base[i] - luma[i]);
  std::vector<float> v = box_mean_axis(box_mean_axis(detail, width, height, r.detail, true), width, height,
                                       r.detail, false);
  // With the gain of 12, an average gap of 0.02 already gives 0.24 and reaches the bound 0.74.
  for (float& g : v) g = std::clamp(g + 0.5f, 0.26f, 0.74f);
  return v;
}

// Both branches return e at g = 0.5, so there is no jump there. The cubic and the root also meet,
// both giving 0.5 at e = 0.25.
float neutral_gray_soft_light(float e, float g) {
  if (g <= 0.5f) return e - (1.0f - 2.0f * g) * e * (1.0f - e);
  const float d = e <= 0.25f ? ((16.0f * e - 12.0f) * e + 4.0f) * e : std::sqrt(e);
  return e + (2.0f * g - 1.0f) * (d - e);
}

Result<WorkingRgb> neutral_gray_skin(const WorkingRgb& crop, const FloatMaskView& mask, float degree) {
  const std::size_t w = crop.width, h = crop.height, n = w * h;
  // Checked before the empty case, so an empty crop with a mask of another size is still an error.
  if (mask.rows != h || mask.cols != w) return make_error("neutral gray mask 尺寸与 ROI 不一致");
  if (n == 0) return crop;
  const float k = std::min(1.0f, degree);
  const auto& to_srgb = working_rgb::working_to_linear_srgb();
  const auto& to_working = working_rgb::linear_srgb_to_working();
  std::vector<float> luma(n);
  parallel_rows(h, [&](std::size_t a, std::size_t b) {
    for (std::size_t i = a * w; i < b * w; ++i) {
      float l[3];
      working_rgb::mul(to_srgb, &crop.data[i * 3], l);
      luma[i] = 0.2126f * enc(l[0]) + 0.7152f * enc(l[1]) + 0.0722f * enc(l[2]);
    }
  });
  const std::vector<float> grey = neutral_gray_layer(luma, crop.width, crop.height);
  // Starts as a copy, so pixels skipped below keep their exact values instead of going through the
  // two matrices.
  WorkingRgb out = crop;
  parallel_rows(h, [&](std::size_t a, std::size_t b) {
    for (std::size_t y = a; y < b; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        const float weight = std::clamp(mask.at(y, x), 0.0f, 1.0f) * k;
        // Written as a negation so that a NaN mask value is skipped too; a negative degree also
        // ends here.
        if (!(weight > 0.00001f)) continue;
        const std::size_t i = y * w + x;
        const float g = std::clamp(grey[i], 0.0f, 1.0f);
        float l[3];
        working_rgb::mul(to_srgb, &crop.data[i * 3], l);
        for (float& c : l) {
          const float e = enc(c);
          c += weight * (neutral_gray_soft_light(e, g) - e);
          c = c > 0.0f ? c : 0.0f;  // NaN too
        }
        working_rgb::mul(to_working, l, &out.data[i * 3]);
      }
  });
  return out;
}

}  // namespace zv::pipeline
