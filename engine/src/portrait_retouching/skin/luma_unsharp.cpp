/*
 * Takes one luma plane from the interleaved RGB, blurs a copy of it, and adds the scaled
 * difference to a copy of the image. The last pass reads both planes, so the blur has to be
 * complete before it starts. Rows, or columns in the vertical blur, are shared out in parallel,
 * and each writes only its own pixels.
 */
#include "portrait_retouching/skin/luma_unsharp.hpp"

#include <algorithm>
#include <vector>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/masks/mask_kernels.hpp"

namespace zv::luma_unsharp {
namespace {

constexpr float kAmountFloor = 0.00001f;
constexpr std::size_t kRadius = 2;
constexpr float kGain = 1.5f;

// Two rounds of horizontal then vertical box means over the plane, in place.
void blur_twice(std::vector<float>& plane, std::size_t w, std::size_t h) {
  // The horizontal pass writes here and the vertical one reads it back into the plane, so neither
  // overwrites values it still needs.
  std::vector<float> tmp(plane.size());
  for (int round = 0; round < 2; ++round) {
    parallel_rows(h, [&](std::size_t b, std::size_t e) {
      for (std::size_t y = b; y < e; ++y) mask_kernels::box_line(plane.data() + y * w, 1, w, kRadius, tmp.data() + y * w);
    });
    parallel_rows(w, [&](std::size_t b, std::size_t e) {
      std::vector<float> column(h), out(h);
      for (std::size_t x = b; x < e; ++x) {
        for (std::size_t y = 0; y < h; ++y) column[y] = tmp[y * w + x];
        mask_kernels::box_line(column.data(), 1, h, kRadius, out.data());
        for (std::size_t y = 0; y < h; ++y) plane[y * w + x] = out[y];
      }
    }, 16);
  }
}

}  // namespace

Result<WorkingRgb> sharpen_luma_in_mask(const WorkingRgb& image, const FloatMaskView& mask, float amount) {
  // Negated so that a NaN amount also returns the copy.
  if (!(amount > kAmountFloor)) return image;
  const std::size_t w = image.width, h = image.height;
  if (mask.rows != h || mask.cols != w) return make_error("skin mask 尺寸与图像不一致", "skin_mask_size");
  std::vector<float> luma(w * h);
  for (std::size_t i = 0; i < w * h; ++i) {
    const float* p = image.data.data() + i * 3;
    luma[i] = (0.2880402f * p[0] + 0.7118741f * p[1]) + 0.0000857f * p[2];
  }
  // Blurred as a copy, since the difference below still needs the sharp luma.
  std::vector<float> blurred = luma;
  blur_twice(blurred, w, h);
  WorkingRgb out = image;
  const float gain = amount * kGain;
  parallel_rows(h, [&](std::size_t b, std::size_t e) {
    for (std::size_t y = b; y < e; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        const std::size_t i = y * w + x;
        // With mask 1, amount 0.5 (gain 0.75), luma 0.42 and blur 0.40, each channel gains 0.015.
        const float d = std::clamp(mask.at(y, x), 0.0f, 1.0f) * ((luma[i] - blurred[i]) * gain);
        float* p = out.data.data() + i * 3;
        for (int c = 0; c < 3; ++c) p[c] = std::max(p[c] + d, 0.0f);
      }
  });
  return out;
}

}  // namespace zv::luma_unsharp
