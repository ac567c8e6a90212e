#pragma once

#include <algorithm>
#include <cmath>

namespace zv::mask_kernels {

template <typename Sample>
void resize_row_bilinear(Sample&& sample, std::size_t src_rows, std::size_t src_cols, float sx, float sy,
                         std::size_t y, bool clamp01, std::span<float> out) {
  const float v = (float(y) + 0.5f) * sy - 0.5f;
  const std::size_t y0 = std::min<std::size_t>(std::size_t(std::max(std::floor(v), 0.0f)), src_rows - 1);
  const std::size_t y1 = std::min(y0 + 1, src_rows - 1);
  const float fy = v - float(y0);
  for (std::size_t x = 0; x < out.size(); ++x) {
    const float u = (float(x) + 0.5f) * sx - 0.5f;
    const std::size_t x0 = std::min<std::size_t>(std::size_t(std::max(std::floor(u), 0.0f)), src_cols - 1);
    const std::size_t x1 = std::min(x0 + 1, src_cols - 1);
    const float fx = u - float(x0);
    const float value = (1.0f - fy) * ((1.0f - fx) * sample(y0, x0) + fx * sample(y0, x1)) +
                        fy * ((1.0f - fx) * sample(y1, x0) + fx * sample(y1, x1));
    out[x] = clamp01 ? std::clamp(value, 0.0f, 1.0f) : value;
  }
}

}  // namespace zv::mask_kernels
