#pragma once

// The bilinear mix of one 2 × 2 cell of an 8-bit RGB image in fixed point:
// the four weights rounded to 1/16384 (so halves and whole pixels stay
// exact), the sum rounded half up and clamped to 0..255. Within a level of
// the f32 mix of bilinear_cell.hpp and a fraction of its cost; the warps
// that run over whole regions use it.

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/image/decoded_image.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zv::image_utils {

inline constexpr int kFixedCellBits = 14;

#if defined(__SSE2__)
// The weights of a cell as the pairs _mm_madd_epi16 takes: (w00, w10) three
// times for the top row, (w01, w11) for the bottom, the fourth pair 0.
struct FixedCellWeights {
  __m128i top, bottom;
};

[[gnu::always_inline]] inline FixedCellWeights fixed_cell_weights(float fx, float fy) {
  const __m128 wx = _mm_setr_ps(1.0f - fx, fx, 1.0f - fx, fx);
  const __m128 wy = _mm_setr_ps(1.0f - fy, 1.0f - fy, fy, fy);
  const __m128i w = _mm_cvtps_epi32(_mm_mul_ps(_mm_mul_ps(wx, wy), _mm_set1_ps(float(1 << kFixedCellBits))));
  const __m128i pairs = _mm_packs_epi32(w, w);  // w00 w10 w01 w11 as 16 bits
  const __m128i three = _mm_setr_epi32(-1, -1, -1, 0);
  return {_mm_and_si128(_mm_shuffle_epi32(pairs, 0x00), three), _mm_and_si128(_mm_shuffle_epi32(pairs, 0x55), three)};
}

// The two pixels starting at p as (c0 of p, c0 of p + 3, c1, c1, c2, c2,
// junk, junk) in 16-bit lanes; reads eight bytes.
[[gnu::always_inline]] inline __m128i fixed_cell_row_pairs(const uint8_t* p) {
  const __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
  return _mm_unpacklo_epi16(v, _mm_srli_si128(v, 6));
}

// The three channels as the low three bytes of the result.
[[gnu::always_inline]] inline uint32_t fixed_cell_mix(const uint8_t* top, const uint8_t* bottom, const FixedCellWeights& w) {
  __m128i sum = _mm_add_epi32(_mm_madd_epi16(fixed_cell_row_pairs(top), w.top),
                              _mm_madd_epi16(fixed_cell_row_pairs(bottom), w.bottom));
  sum = _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(1 << (kFixedCellBits - 1))), kFixedCellBits);
  sum = _mm_packus_epi16(_mm_packs_epi32(sum, sum), sum);
  return uint32_t(_mm_cvtsi128_si32(sum));
}
#else
struct FixedCellWeights {
  int32_t w00, w10, w01, w11;
};

inline FixedCellWeights fixed_cell_weights(float fx, float fy) {
  const float s = float(1 << kFixedCellBits);
  const auto q = [](float v) { return int32_t(v + 0.5f); };  // v ≥ 0
  return {q((1 - fx) * (1 - fy) * s), q(fx * (1 - fy) * s), q((1 - fx) * fy * s), q(fx * fy * s)};
}

inline uint32_t fixed_cell_mix(const uint8_t* top, const uint8_t* bottom, const FixedCellWeights& w) {
  uint32_t packed = 0;
  for (int c = 0; c < 3; ++c) {
    const int32_t v = (w.w00 * top[c] + w.w10 * top[c + 3] + w.w01 * bottom[c] + w.w11 * bottom[c + 3] +
                       (1 << (kFixedCellBits - 1))) >> kFixedCellBits;
    packed |= uint32_t(std::clamp(v, 0, 255)) << (8 * c);
  }
  return packed;
}
#endif

// An image's pixels and sides held by value, so a loop that writes bytes
// need not read them again after every store.
struct FixedCellSource {
  const uint8_t* data;
  uint32_t width, height;
  std::size_t stride;
  explicit FixedCellSource(const Rgb8Image& image)
      : data(image.data.data()), width(image.width), height(image.height), stride(std::size_t(image.width) * 3) {}
};

// Cell (x0, y0) with x0 + 1 < width and y0 + 1 < height and eight bytes
// readable from the start of its bottom-left pixel: straight from the
// image. Any other cell inside the image is copied out first, its far
// column and row cut at the last pixel.
[[gnu::always_inline]] inline uint32_t fixed_cell(const FixedCellSource& image, uint32_t x0, uint32_t y0,
                                                  const FixedCellWeights& w) {
  const std::size_t stride = image.stride;
  const uint8_t* p00 = image.data + y0 * stride + std::size_t(x0) * 3;
  if (x0 + 1 < image.width && y0 + 1 < image.height && (y0 + 2 < image.height || x0 + 2 < image.width)) [[likely]]
    return fixed_cell_mix(p00, p00 + stride, w);
  const std::size_t dx = x0 + 1 < image.width ? 3 : 0, dy = y0 + 1 < image.height ? stride : 0;
  uint8_t cell[16] = {};
  std::memcpy(cell, p00, 3);
  std::memcpy(cell + 3, p00 + dx, 3);
  std::memcpy(cell + 8, p00 + dy, 3);
  std::memcpy(cell + 11, p00 + dy + dx, 3);
  return fixed_cell_mix(cell, cell + 8, w);
}

[[gnu::always_inline]] inline void store_rgb(uint32_t packed, uint8_t* out) {
  out[0] = uint8_t(packed), out[1] = uint8_t(packed >> 8), out[2] = uint8_t(packed >> 16);
}

}  // namespace zv::image_utils
