#pragma once

// The bilinear mix of one 2 × 2 cell of an 8-bit RGB image, weights in f32,
// each channel rounded half away from zero and clamped to 0..255. The
// samplers that decide which positions have a sample (each with its own
// edge rule) share it.

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/image/decoded_image.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zv::image_utils {

#if defined(__SSE2__)
// The three bytes of one pixel as four float lanes (the fourth 0); read
// byte by byte, so the image's last pixel is never read past.
inline __m128 bilinear_cell_lanes(const uint8_t* p) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i v = _mm_cvtsi32_si128(int(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16));
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero));
}
#endif

// (x0, y0) must lie inside the image; the cell's far column and row are
// cut at the last pixel. Writes the three bytes to `out`. Always inlined:
// the warps call it once per pixel, and a call costs as much as the mix.
[[gnu::always_inline]] inline void bilinear_cell_into(const Rgb8Image& image, uint32_t x0, uint32_t y0, float fx, float fy, uint8_t* out) {
  const uint32_t x1 = std::min(x0 + 1, image.width - 1), y1 = std::min(y0 + 1, image.height - 1);
  const std::size_t w = image.width;
  const uint8_t* p00 = image.data.data() + (y0 * w + x0) * 3;
  const uint8_t* p10 = image.data.data() + (y0 * w + x1) * 3;
  const uint8_t* p01 = image.data.data() + (y1 * w + x0) * 3;
  const uint8_t* p11 = image.data.data() + (y1 * w + x1) * 3;
  const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
#if defined(__SSE2__)
  // The three channels side by side, with the scalar form's products and
  // sums in the same order, so the bytes are the same.
  __m128 v = _mm_mul_ps(_mm_set1_ps(w00), bilinear_cell_lanes(p00));
  v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(w10), bilinear_cell_lanes(p10)));
  v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(w01), bilinear_cell_lanes(p01)));
  v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(w11), bilinear_cell_lanes(p11)));
  v = _mm_add_ps(_mm_min_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f));
  __m128i bytes = _mm_cvttps_epi32(v);
  bytes = _mm_packus_epi16(_mm_packs_epi32(bytes, bytes), bytes);
  const uint32_t packed = uint32_t(_mm_cvtsi128_si32(bytes));
  out[0] = uint8_t(packed), out[1] = uint8_t(packed >> 8), out[2] = uint8_t(packed >> 16);
#else
  for (int c = 0; c < 3; ++c) {
    // v ≥ 0, so adding one half and truncating rounds half away from zero
    // (without the library call std::round is on plain SSE2).
    const float v = w00 * p00[c] + w10 * p10[c] + w01 * p01[c] + w11 * p11[c];
    out[c] = uint8_t(std::min(v, 255.0f) + 0.5f);
  }
#endif
}

inline std::array<uint8_t, 3> bilinear_cell(const Rgb8Image& image, uint32_t x0, uint32_t y0, float fx, float fy) {
  std::array<uint8_t, 3> out{};
  bilinear_cell_into(image, x0, y0, fx, fy, out.data());
  return out;
}

}  // namespace zv::image_utils
