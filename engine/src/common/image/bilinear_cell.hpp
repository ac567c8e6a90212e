#pragma once

// The bilinear mix of one 2 × 2 cell of an 8-bit RGB image, weights in f32,
// each channel rounded half away from zero and clamped to 0..255. The
// samplers that decide which positions have a sample (each with its own
// edge rule) share it.

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/image/decoded_image.hpp"

namespace zv::image_utils {

// (x0, y0) must lie inside the image; the cell's far column and row are
// cut at the last pixel. Writes the three bytes to `out`.
inline void bilinear_cell_into(const Rgb8Image& image, uint32_t x0, uint32_t y0, float fx, float fy, uint8_t* out) {
  const uint32_t x1 = std::min(x0 + 1, image.width - 1), y1 = std::min(y0 + 1, image.height - 1);
  const std::size_t w = image.width;
  const uint8_t* p00 = image.data.data() + (y0 * w + x0) * 3;
  const uint8_t* p10 = image.data.data() + (y0 * w + x1) * 3;
  const uint8_t* p01 = image.data.data() + (y1 * w + x0) * 3;
  const uint8_t* p11 = image.data.data() + (y1 * w + x1) * 3;
  const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
  for (int c = 0; c < 3; ++c) {
    // v ≥ 0, so adding one half and truncating rounds half away from zero
    // (without the library call std::round is on plain SSE2).
    const float v = w00 * p00[c] + w10 * p10[c] + w01 * p01[c] + w11 * p11[c];
    out[c] = uint8_t(std::min(v, 255.0f) + 0.5f);
  }
}

inline std::array<uint8_t, 3> bilinear_cell(const Rgb8Image& image, uint32_t x0, uint32_t y0, float fx, float fy) {
  std::array<uint8_t, 3> out{};
  bilinear_cell_into(image, x0, y0, fx, fy, out.data());
  return out;
}

}  // namespace zv::image_utils
