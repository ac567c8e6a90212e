#include "common/image/working_rgb_encode_avx2.hpp"

#include <immintrin.h>

namespace zv::working_rgb {

namespace {

// Sample 3p + c of eight RGB pixels lies in register (3p + c) / 8 of the
// three at lane (3p + c) % 8: channel c takes the second register's lanes
// kSecond[c] and the third's kThird[c], then goes in pixel order.
constexpr int kSecond[3] = {0x92, 0x24, 0x49};  // lanes 1,4,7 / 2,5 / 0,3,6
constexpr int kThird[3] = {0x24, 0x49, 0x92};

template <int C>
__attribute__((target("avx2"), always_inline)) inline __m256i pixel_order() {
  if constexpr (C == 0) return _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5);
  if constexpr (C == 1) return _mm256_setr_epi32(1, 4, 7, 2, 5, 0, 3, 6);
  return _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7);
}

// pixel_order's inverse: where each lane of a channel goes back to.
template <int C>
__attribute__((target("avx2"), always_inline)) inline __m256i sample_order() {
  if constexpr (C == 0) return _mm256_setr_epi32(0, 3, 6, 1, 4, 7, 2, 5);
  if constexpr (C == 1) return _mm256_setr_epi32(5, 0, 3, 6, 1, 4, 7, 2);
  return _mm256_setr_epi32(2, 5, 0, 3, 6, 1, 4, 7);
}

template <int C>
__attribute__((target("avx2"), always_inline)) inline __m256 channel_of(__m256 a, __m256 b, __m256 c) {
  const __m256 mixed = _mm256_blend_ps(_mm256_blend_ps(a, b, kSecond[C]), c, kThird[C]);
  return _mm256_permutevar8x32_ps(mixed, pixel_order<C>());
}

// The three registers of interleaved samples from the channels: each
// channel back to the lanes channel_of took it from, then blended (register
// 0 holds R at lanes 0,3,6, G at 1,4,7, B at 2,5; the others round on).
__attribute__((target("avx2"), always_inline)) inline void interleave(const __m256* lin, float* out) {
  const __m256 r = _mm256_permutevar8x32_ps(lin[0], sample_order<0>());
  const __m256 g = _mm256_permutevar8x32_ps(lin[1], sample_order<1>());
  const __m256 b = _mm256_permutevar8x32_ps(lin[2], sample_order<2>());
  _mm256_storeu_ps(out, _mm256_blend_ps(_mm256_blend_ps(r, g, kSecond[0]), b, kThird[0]));
  _mm256_storeu_ps(out + 8, _mm256_blend_ps(_mm256_blend_ps(r, g, kSecond[1]), b, kThird[1]));
  _mm256_storeu_ps(out + 16, _mm256_blend_ps(_mm256_blend_ps(r, g, kSecond[2]), b, kThird[2]));
}

// std::clamp(v, 0, 1), NaN and -0 kept as it keeps them.
__attribute__((target("avx2"), always_inline)) inline __m256 clamp01(__m256 v) {
  return _mm256_min_ps(_mm256_set1_ps(1.0f), _mm256_max_ps(_mm256_setzero_ps(), v));
}

}  // namespace

__attribute__((target("avx2"))) std::size_t display_linear01_avx2(const Mat3& m, const float* working, float* out,
                                                                  std::size_t pixels) {
  const __m256 zero = _mm256_setzero_ps();
  const __m256 start = _mm256_set1_ps(kDisplayShoulderStart), width = _mm256_set1_ps(kDisplayShoulderWidth),
               one = _mm256_set1_ps(1.0f);
  std::size_t p = 0;
  for (; p + 8 <= pixels; p += 8) {
    const float* w = working + p * 3;
    const __m256 a = _mm256_loadu_ps(w), b = _mm256_loadu_ps(w + 8), c = _mm256_loadu_ps(w + 16);
    const __m256 r = channel_of<0>(a, b, c), g = channel_of<1>(a, b, c), bl = channel_of<2>(a, b, c);
    // mul(): each row left to right, a multiply and an add at a time.
    __m256 lin[3];
    for (int k = 0; k < 3; ++k)
      lin[k] = _mm256_add_ps(
          _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(m[k * 3]), r), _mm256_mul_ps(_mm256_set1_ps(m[k * 3 + 1]), g)),
          _mm256_mul_ps(_mm256_set1_ps(m[k * 3 + 2]), bl));
    // A pixel with a negative component has its negatives and NaNs made 0.
    const __m256 negative = _mm256_or_ps(_mm256_or_ps(_mm256_cmp_ps(lin[0], zero, _CMP_LT_OQ),
                                                      _mm256_cmp_ps(lin[1], zero, _CMP_LT_OQ)),
                                         _mm256_cmp_ps(lin[2], zero, _CMP_LT_OQ));
    for (auto& l : lin) l = _mm256_andnot_ps(_mm256_and_ps(negative, _mm256_cmp_ps(l, zero, _CMP_NGE_UQ)), l);
    const __m256 y = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.2126729f), lin[0]),
                                                 _mm256_mul_ps(_mm256_set1_ps(0.7151522f), lin[1])),
                                   _mm256_mul_ps(_mm256_set1_ps(0.0721750f), lin[2]));
    const __m256 shoulder = _mm256_cmp_ps(y, start, _CMP_GT_OQ);
    if (!_mm256_testz_ps(shoulder, shoulder)) {
      const __m256 t = _mm256_div_ps(_mm256_sub_ps(y, start), width);
      const __m256 y2 = _mm256_add_ps(start, _mm256_div_ps(_mm256_mul_ps(width, t), _mm256_add_ps(t, one)));
      const __m256 k = _mm256_div_ps(y2, y);
      for (auto& l : lin) l = _mm256_blendv_ps(l, _mm256_mul_ps(l, k), shoulder);
    }
    for (auto& l : lin) l = clamp01(l);
    interleave(lin, out + p * 3);
  }
  return p;
}

}  // namespace zv::working_rgb
