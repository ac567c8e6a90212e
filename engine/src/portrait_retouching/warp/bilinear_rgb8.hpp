#pragma once

// The sampling rule shared by the CPU image warps: a backward-map source
// point clamped to the image, bilinear on 8-bit RGB, clamped to 0..255 and
// truncated toward zero.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/image/bilinear_cell.hpp"

namespace zv::warp {

// v clamped to 0..hi; NaN lands on 0 as on the GPU.
inline float clamp_edge(float v, float hi) { return v > 0.0f ? std::min(v, hi) : 0.0f; }

#if defined(__SSE2__)
// Pixel p's three bytes in the low lanes as bilinear_cell_lanes gives them,
// from one four-byte read: the fourth lane holds the next byte, which no
// channel uses. The caller makes sure that byte exists.
[[gnu::always_inline]] inline __m128 wide_cell_lanes(const std::uint8_t* p) {
  std::uint32_t word;
  std::memcpy(&word, p, 4);
  const __m128i zero = _mm_setzero_si128();
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(word)), zero), zero));
}
#endif

// The 2 × 2 cell at (x0, y0) … (x1, y1) of `rgb` mixed with the weights,
// clamped to 0..255 and truncated, into out[0..2]. Wide: every pixel of the
// cell is followed by at least one more byte of `rgb`.
template <bool Wide = false>
[[gnu::always_inline]] inline void mix_cell_rgb8(const std::uint8_t* rgb, std::size_t stride, std::uint32_t x0,
                                                 std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, float w00,
                                                 float w10, float w01, float w11, std::uint8_t* out) {
  const std::uint8_t* p00 = rgb + (std::size_t(y0) * stride + x0) * 3;
  const std::uint8_t* p10 = rgb + (std::size_t(y0) * stride + x1) * 3;
  const std::uint8_t* p01 = rgb + (std::size_t(y1) * stride + x0) * 3;
  const std::uint8_t* p11 = rgb + (std::size_t(y1) * stride + x1) * 3;
#if defined(__SSE2__)
  // The three channels side by side, each with the scalar form's products
  // and sums in the same order, so the bytes are the same.
  const auto lanes = [](const std::uint8_t* p) {
    if constexpr (Wide) return wide_cell_lanes(p);
    else return image_utils::bilinear_cell_lanes(p);
  };
  __m128 v = _mm_mul_ps(lanes(p00), _mm_set1_ps(w00));
  v = _mm_add_ps(v, _mm_mul_ps(lanes(p10), _mm_set1_ps(w10)));
  v = _mm_add_ps(v, _mm_mul_ps(lanes(p01), _mm_set1_ps(w01)));
  v = _mm_add_ps(v, _mm_mul_ps(lanes(p11), _mm_set1_ps(w11)));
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

// Writes pixel (x + dx, y + dy) of `rgb` (rows of `stride` pixels),
// clamped to width × height, into out[0..2]. `rgb` may hold only the rows
// from `first_row` on that the point's cell reads (`held` of them, 0: to
// the last); a cell row outside them takes the nearest held one.
[[gnu::always_inline]] inline void sample_rgb8(const std::uint8_t* rgb, std::size_t stride, std::uint32_t width,
                                               std::uint32_t height, float x, float y, float dx, float dy,
                                               std::uint8_t* out, std::uint32_t first_row = 0,
                                               std::uint32_t held = 0) {
  const float sx = clamp_edge(x + dx, float(width - 1));
  const float sy = clamp_edge(y + dy, float(height - 1));
  const std::uint32_t x0 = std::min(std::uint32_t(sx), width - 1);
  const std::uint32_t y0 = std::min(std::uint32_t(sy), height - 1);
  const std::uint32_t x1 = std::min(x0 + 1, width - 1);
  const std::uint32_t y1 = std::min(y0 + 1, height - 1);
  const float fx = sx - float(x0), fy = sy - float(y0);
  const float w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
  const std::uint32_t last_row = held ? first_row + held - 1 : height - 1;
  mix_cell_rgb8(rgb, stride, x0, std::clamp(y0, first_row, last_row) - first_row, x1,
                std::clamp(y1, first_row, last_row) - first_row, w00, w10, w01, w11, out);
}

// The rows a point at row y + dy reads: its cell's two, clamped as
// sample_rgb8 clamps them.
inline void widen_cell_rows(float y, float dy, std::uint32_t height, std::uint32_t& low, std::uint32_t& high) {
  const float sy = clamp_edge(y + dy, float(height - 1));
  const std::uint32_t y0 = std::min(std::uint32_t(sy), height - 1);
  low = std::min(low, y0);
  high = std::max(high, std::min(y0 + 1, height - 1) + 1);
}

// Output row y of a backward-map warp: pixel x takes (x + dx[x], y + dy[x])
// with the offsets interleaved in `flow` (dx, dy per pixel), as sample_rgb8
// would one by one. Four positions, cells and weights are found at once;
// each lane takes the scalar steps, so the bytes are the same. `rgb` may
// hold only `held` rows from `first_row` on (0: to the last); a cell row
// outside them takes the nearest held one, so that a band given too few
// rows gives wrong pixels instead of reading past its rows.
inline void sample_row_rgb8(const std::uint8_t* rgb, std::size_t stride, std::uint32_t width, std::uint32_t height,
                            float y, const float* flow, std::uint32_t count, std::uint8_t* out,
                            std::uint32_t first_row = 0, std::uint32_t held = 0) {
  if (held == 0) held = height - first_row;
  const std::uint32_t last_row = first_row + held - 1;
  const auto in_held = [first_row, last_row](std::uint32_t r) { return std::clamp(r, first_row, last_row) - first_row; };
  std::uint32_t x = 0;
#if defined(__SSE2__)
  // The vector steps hold while every position and side is exact in f32.
  if (width <= (1u << 24) && height <= (1u << 24) && count <= (1u << 24)) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 hi_x = _mm_set1_ps(float(width - 1)), hi_y = _mm_set1_ps(float(height - 1));
    const __m128i last_x = _mm_set1_epi32(int(width - 1)), last_y = _mm_set1_epi32(int(height - 1));
    const __m128i step = _mm_set1_epi32(1);
    const __m128 ys = _mm_set1_ps(y);
    const std::size_t last_pixel = std::size_t(held - 1) * stride + (width - 1);
    alignas(16) std::int32_t cx0[4], cy0[4], cx1[4], cy1[4];
    alignas(16) float a00[4], a10[4], a01[4], a11[4];
    // min for 32-bit lanes without SSE4.1.
    const auto min_epi32 = [](__m128i a, __m128i b) {
      const __m128i a_larger = _mm_cmpgt_epi32(a, b);
      return _mm_or_si128(_mm_and_si128(a_larger, b), _mm_andnot_si128(a_larger, a));
    };
    for (; x + 4 <= count; x += 4) {
      const __m128 lo = _mm_loadu_ps(flow + 2 * std::size_t(x)), up = _mm_loadu_ps(flow + 2 * std::size_t(x) + 4);
      const __m128 dx = _mm_shuffle_ps(lo, up, _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 dy = _mm_shuffle_ps(lo, up, _MM_SHUFFLE(3, 1, 3, 1));
      const __m128 xs = _mm_add_ps(_mm_set1_ps(float(x)), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f));
      // max(v, 0) gives 0 for NaN and −0 as clamp_edge does; then min(·, hi).
      const __m128 sx = _mm_min_ps(_mm_max_ps(_mm_add_ps(xs, dx), zero), hi_x);
      const __m128 sy = _mm_min_ps(_mm_max_ps(_mm_add_ps(ys, dy), zero), hi_y);
      const __m128i x0 = min_epi32(_mm_cvttps_epi32(sx), last_x), y0 = min_epi32(_mm_cvttps_epi32(sy), last_y);
      const __m128 fx = _mm_sub_ps(sx, _mm_cvtepi32_ps(x0)), fy = _mm_sub_ps(sy, _mm_cvtepi32_ps(y0));
      const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
      _mm_store_si128(reinterpret_cast<__m128i*>(cx0), x0);
      _mm_store_si128(reinterpret_cast<__m128i*>(cy0), y0);
      _mm_store_si128(reinterpret_cast<__m128i*>(cx1), min_epi32(_mm_add_epi32(x0, step), last_x));
      _mm_store_si128(reinterpret_cast<__m128i*>(cy1), min_epi32(_mm_add_epi32(y0, step), last_y));
      _mm_store_ps(a00, _mm_mul_ps(gx, gy));
      _mm_store_ps(a10, _mm_mul_ps(fx, gy));
      _mm_store_ps(a01, _mm_mul_ps(gx, fy));
      _mm_store_ps(a11, _mm_mul_ps(fx, fy));
      for (int i = 0; i < 4; ++i) {
        const auto ux0 = std::uint32_t(cx0[i]), uy0 = in_held(std::uint32_t(cy0[i]));
        const auto ux1 = std::uint32_t(cx1[i]), uy1 = in_held(std::uint32_t(cy1[i]));
        std::uint8_t* o = out + 3 * (std::size_t(x) + i);
        // (x1, y1) is the cell's last pixel in memory.
        if (std::size_t(uy1) * stride + ux1 < last_pixel)
          mix_cell_rgb8<true>(rgb, stride, ux0, uy0, ux1, uy1, a00[i], a10[i], a01[i], a11[i], o);
        else
          mix_cell_rgb8(rgb, stride, ux0, uy0, ux1, uy1, a00[i], a10[i], a01[i], a11[i], o);
      }
    }
  }
#endif
  for (; x < count; ++x)
    sample_rgb8(rgb, stride, width, height, float(x), y, flow[2 * std::size_t(x)], flow[2 * std::size_t(x) + 1],
                out + 3 * std::size_t(x), first_row, held);
}

}  // namespace zv::warp
