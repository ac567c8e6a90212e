#pragma once

// The sampling rule shared by the CPU image warps: a backward-map source
// point clamped to the image, bilinear on 8-bit RGB, clamped to 0..255 and
// truncated toward zero.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/image/bilinear_cell.hpp"

namespace zv::warp {

// v clamped to 0..hi; NaN lands on 0 as on the GPU.
inline float clamp_edge(float v, float hi) { return v > 0.0f ? std::min(v, hi) : 0.0f; }

// Writes pixel (x + dx, y + dy) of `rgb` (rows of `stride` pixels),
// clamped to width × height, into out[0..2].
inline void sample_rgb8(const std::uint8_t* rgb, std::size_t stride, std::uint32_t width, std::uint32_t height,
                        float x, float y, float dx, float dy, std::uint8_t* out) {
  const float sx = clamp_edge(x + dx, float(width - 1));
  const float sy = clamp_edge(y + dy, float(height - 1));
  const std::uint32_t x0 = std::min(std::uint32_t(sx), width - 1);
  const std::uint32_t y0 = std::min(std::uint32_t(sy), height - 1);
  const std::uint32_t x1 = std::min(x0 + 1, width - 1);
  const std::uint32_t y1 = std::min(y0 + 1, height - 1);
  const float fx = sx - float(x0), fy = sy - float(y0);
  const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
  const std::uint8_t* p00 = rgb + (std::size_t(y0) * stride + x0) * 3;
  const std::uint8_t* p10 = rgb + (std::size_t(y0) * stride + x1) * 3;
  const std::uint8_t* p01 = rgb + (std::size_t(y1) * stride + x0) * 3;
  const std::uint8_t* p11 = rgb + (std::size_t(y1) * stride + x1) * 3;
#if defined(__SSE2__)
  // The three channels side by side, each with the scalar form's products
  // and sums in the same order, so the bytes are the same.
  __m128 v = _mm_mul_ps(image_utils::bilinear_cell_lanes(p00), _mm_set1_ps(w00));
  v = _mm_add_ps(v, _mm_mul_ps(image_utils::bilinear_cell_lanes(p10), _mm_set1_ps(w10)));
  v = _mm_add_ps(v, _mm_mul_ps(image_utils::bilinear_cell_lanes(p01), _mm_set1_ps(w01)));
  v = _mm_add_ps(v, _mm_mul_ps(image_utils::bilinear_cell_lanes(p11), _mm_set1_ps(w11)));
  v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  __m128i bytes = _mm_cvttps_epi32(v);
  bytes = _mm_packus_epi16(_mm_packs_epi32(bytes, bytes), bytes);
  const std::uint32_t packed = std::uint32_t(_mm_cvtsi128_si32(bytes));
  out[0] = std::uint8_t(packed), out[1] = std::uint8_t(packed >> 8), out[2] = std::uint8_t(packed >> 16);
#else
  for (int c = 0; c < 3; ++c) {
    const float v = float(p00[c]) * w00 + float(p10[c]) * w10 + float(p01[c]) * w01 + float(p11[c]) * w11;
    out[c] = std::uint8_t(std::clamp(v, 0.0f, 255.0f));
  }
#endif
}

}  // namespace zv::warp
