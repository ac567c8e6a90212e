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
[[gnu::always_inline]] inline uint32_t fixed_cell_mix(const uint8_t* top, const uint8_t* bottom,
                                                      const FixedCellWeights& w) {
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

// n pixels written side by side to `out` from the source positions
// (u0 + k du, v0 + k dv), k = 0 … n − 1, each clamped into the image; the
// image at least 2 × 2. Every pixel's value is fixed_cell's at that position
// (a cell at the last column or row is the one before it with weight 1 on
// its far side). Four bytes are stored for all but the last pixel.
inline void sample_fixed_run(const FixedCellSource image, float u0, float du, float v0, float dv, uint32_t n,
                             uint8_t* out) {
  const std::size_t size = image.stride * image.height;
  const auto pixel = [&](std::size_t offset, const FixedCellWeights& w, uint32_t k) {
    const uint8_t* p = image.data + offset;
    uint32_t rgb;
    if (offset + image.stride + 8 <= size) [[likely]] {
      rgb = fixed_cell_mix(p, p + image.stride, w);
    } else {
      uint8_t cell[16] = {};
      std::memcpy(cell, p, 6);
      std::memcpy(cell + 8, p + image.stride, 6);
      rgb = fixed_cell_mix(cell, cell + 8, w);
    }
    if (k + 1 < n)
      std::memcpy(out + std::size_t(k) * 3, &rgb, 4);
    else
      store_rgb(rgb, out + std::size_t(k) * 3);
  };
#if defined(__SSE2__)
  const __m128 u_max = _mm_set1_ps(float(image.width - 1)), v_max = _mm_set1_ps(float(image.height - 1));
  const __m128 x_cap = _mm_set1_ps(float(image.width - 2)), y_cap = _mm_set1_ps(float(image.height - 2));
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(float(1 << kFixedCellBits));
  const __m128i stride = _mm_set1_epi32(int(image.stride)), three = _mm_setr_epi32(-1, -1, -1, 0);
  for (uint32_t k = 0; k < n; k += 4) {
    const __m128 kk = _mm_add_ps(_mm_set1_ps(float(k)), _mm_setr_ps(0, 1, 2, 3));
    const __m128 u = _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_set1_ps(u0), _mm_mul_ps(_mm_set1_ps(du), kk)), zero), u_max);
    const __m128 v = _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_set1_ps(v0), _mm_mul_ps(_mm_set1_ps(dv), kk)), zero), v_max);
    const __m128i x0 = _mm_cvttps_epi32(_mm_min_ps(u, x_cap)), y0 = _mm_cvttps_epi32(_mm_min_ps(v, y_cap));
    const __m128 fx = _mm_sub_ps(u, _mm_cvtepi32_ps(x0)), fy = _mm_sub_ps(v, _mm_cvtepi32_ps(y0));
    const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
    const auto q = [&](__m128 a, __m128 b) { return _mm_cvtps_epi32(_mm_mul_ps(_mm_mul_ps(a, b), scale)); };
    const __m128i top = _mm_or_si128(q(gx, gy), _mm_slli_epi32(q(fx, gy), 16));
    const __m128i bottom = _mm_or_si128(q(gx, fy), _mm_slli_epi32(q(fx, fy), 16));
    // y0 · stride in 64-bit halves (lanes 0, 2 and 1, 3), then + 3 x0.
    const __m128i even = _mm_mul_epu32(y0, stride), odd = _mm_mul_epu32(_mm_srli_epi64(y0, 32), stride);
    const __m128i rows = _mm_unpacklo_epi64(_mm_unpacklo_epi32(even, odd), _mm_unpackhi_epi32(even, odd));
    alignas(16) uint32_t offset[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(offset), _mm_add_epi32(rows, _mm_add_epi32(x0, _mm_add_epi32(x0, x0))));
    const uint32_t lanes = std::min<uint32_t>(4, n - k);
    // Four cells well inside the image and a pixel after them: no test
    // per pixel, and the fourth weight pair left as it is (what it makes
    // of the fourth byte, the next pixel writes again).
    if (lanes == 4 && k + 4 < n &&
        std::max(std::max(offset[0], offset[1]), std::max(offset[2], offset[3])) + image.stride + 8 <= size) {
      const auto lane = [&]<int L>() {
        const uint8_t* p = image.data + offset[L];
        const FixedCellWeights w{_mm_shuffle_epi32(top, L * 0x55), _mm_shuffle_epi32(bottom, L * 0x55)};
        const uint32_t rgb = fixed_cell_mix(p, p + image.stride, w);
        std::memcpy(out + std::size_t(k + L) * 3, &rgb, 4);
      };
      lane.template operator()<0>();
      lane.template operator()<1>();
      lane.template operator()<2>();
      lane.template operator()<3>();
      continue;
    }
    const auto weights = [&](uint32_t l) {
      alignas(16) uint32_t t[4], b[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(t), top);
      _mm_store_si128(reinterpret_cast<__m128i*>(b), bottom);
      return FixedCellWeights{_mm_and_si128(_mm_set1_epi32(int(t[l])), three),
                              _mm_and_si128(_mm_set1_epi32(int(b[l])), three)};
    };
    for (uint32_t l = 0; l < lanes; ++l) pixel(offset[l], weights(l), k + l);
  }
#else
  for (uint32_t k = 0; k < n; ++k) {
    const float u = std::clamp(u0 + du * float(k), 0.0f, float(image.width - 1));
    const float v = std::clamp(v0 + dv * float(k), 0.0f, float(image.height - 1));
    const uint32_t x0 = std::min(uint32_t(u), image.width - 2), y0 = std::min(uint32_t(v), image.height - 2);
    pixel(y0 * image.stride + std::size_t(x0) * 3, fixed_cell_weights(u - float(x0), v - float(y0)), k);
  }
#endif
}

}  // namespace zv::image_utils
