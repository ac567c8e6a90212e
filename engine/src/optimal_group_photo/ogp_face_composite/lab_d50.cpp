#include "optimal_group_photo/ogp_face_composite/lab_d50.hpp"

#include <algorithm>
#include <cmath>

#include "common/image/working_rgb_kernels.hpp"
#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#else
#include "portrait_retouching/color_grading/pow_table.hpp"
#endif

namespace zv::optimal_group_photo::ogp_face_composite {

namespace {

// What each byte of each channel adds to X / 0.96422, Y and Z / 0.82521:
// the working image's byte decode (× 0.003921569, then the sRGB curve),
// taken to linear ProPhoto and on to XYZ, tabulated once, so a pixel costs
// nine look-ups and six additions before its cube roots.
struct ByteToXyz {
  std::array<std::array<float, 256>, 3> x{}, y{}, z{};
  ByteToXyz() {
    const working_rgb::Mat3& to_pp = working_rgb::linear_srgb_to_working();
    for (int c = 0; c < 3; ++c)
      for (int b = 0; b < 256; ++b) {
        float lin[3] = {0, 0, 0};
        lin[c] = working_rgb::srgb_decode(float(b) * 0.003921569f);
        float pp[3];
        working_rgb::mul(to_pp, lin, pp);
        x[std::size_t(c)][std::size_t(b)] = (0.7976749f * pp[0] + 0.1351917f * pp[1] + 0.0313534f * pp[2]) / 0.96422f;
        y[std::size_t(c)][std::size_t(b)] = 0.2880402f * pp[0] + 0.7118741f * pp[1] + 0.0000857f * pp[2];
        z[std::size_t(c)][std::size_t(b)] = 0.8252100f * pp[2] / 0.82521f;
      }
  }
};

const ByteToXyz& byte_to_xyz() {
  static const ByteToXyz table;
  return table;
}

#if defined(__SSE2__)
// Four pixels side by side, each lane the arithmetic of the scalar forms
// below (the cube root by two Halley steps from a bit-level guess, within
// a few ulp of the table's).
__m128 non_negative4(__m128 v) { return _mm_max_ps(v, _mm_setzero_ps()); }  // NaN → 0

__m128 select4(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

[[gnu::always_inline]] inline __m128 cube_root4(__m128 t) {
  // t > 0.008856 here: the bits over 3 plus the magic offset are within
  // 4 % of the root, and each Halley step cubes the error.
  const __m128i bits = _mm_castps_si128(t);
  const __m128i guess = _mm_add_epi32(_mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(bits), _mm_set1_ps(1.0f / 3.0f))),
                                      _mm_set1_epi32(709921077));
  __m128 y = _mm_castsi128_ps(guess);
  for (int step = 0; step < 2; ++step) {
    const __m128 y3 = _mm_mul_ps(_mm_mul_ps(y, y), y);
    y = _mm_div_ps(_mm_mul_ps(y, _mm_add_ps(y3, _mm_add_ps(t, t))), _mm_add_ps(_mm_add_ps(y3, y3), t));
  }
  return y;
}

[[gnu::always_inline]] inline __m128 lab_f4(__m128 t) {
  const __m128 above = _mm_cmpgt_ps(t, _mm_set1_ps(0.008856452f));
  const __m128 root = cube_root4(_mm_max_ps(t, _mm_set1_ps(0.008856452f)));
  return select4(above, root, _mm_add_ps(_mm_mul_ps(t, _mm_set1_ps(1.0f / 0.12841856f)), _mm_set1_ps(0.13793103f)));
}

__m128 lab_g4(__m128 t) {
  const __m128 above = _mm_cmpgt_ps(t, _mm_set1_ps(0.20689656f));
  return select4(above, _mm_mul_ps(_mm_mul_ps(t, t), t),
                 _mm_mul_ps(_mm_sub_ps(t, _mm_set1_ps(0.13793103f)), _mm_set1_ps(0.12841856f)));
}

// n ≤ 4 pixels; lanes past n are black.
void srgb8_to_lab4(const uint8_t* rgb, std::size_t n, Lab* lab) {
  const ByteToXyz& t = byte_to_xyz();
  alignas(16) float x[4] = {}, y[4] = {}, z[4] = {};
  for (std::size_t k = 0; k < n; ++k) {
    const uint8_t r = rgb[k * 3], g = rgb[k * 3 + 1], b = rgb[k * 3 + 2];
    x[k] = t.x[0][r] + t.x[1][g] + t.x[2][b];
    y[k] = t.y[0][r] + t.y[1][g] + t.y[2][b];
    z[k] = t.z[0][r] + t.z[1][g] + t.z[2][b];
  }
  const __m128 fx = lab_f4(non_negative4(_mm_load_ps(x))), fy = lab_f4(non_negative4(_mm_load_ps(y)));
  const __m128 fz = lab_f4(non_negative4(_mm_load_ps(z)));
  alignas(16) float l[4], a[4], b[4];
  _mm_store_ps(l, _mm_sub_ps(_mm_mul_ps(fy, _mm_set1_ps(116.0f)), _mm_set1_ps(16.0f)));
  _mm_store_ps(a, _mm_mul_ps(_mm_sub_ps(fx, fy), _mm_set1_ps(500.0f)));
  _mm_store_ps(b, _mm_mul_ps(_mm_sub_ps(fy, fz), _mm_set1_ps(200.0f)));
  for (std::size_t k = 0; k < n; ++k) lab[k] = {l[k], a[k], b[k]};
}

// D50 XYZ to linear ProPhoto (the blue row is the Z term alone).
constexpr working_rgb::Mat3 kXyzToProPhoto = {1.3459433f, -0.2556075f, -0.0511118f, -0.5445989f, 1.5081673f,
                                              0.0205351f, 0.0f,        0.0f,        1.2118128f};

__m128 row_of(const working_rgb::Mat3& m, int r, __m128 x, __m128 y, __m128 z) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(m[std::size_t(r * 3)]), x),
                               _mm_mul_ps(_mm_set1_ps(m[std::size_t(r * 3 + 1)]), y)),
                    _mm_mul_ps(_mm_set1_ps(m[std::size_t(r * 3 + 2)]), z));
}

// n ≤ 4 pixels to linear sRGB in 0..1, channels interleaved; writes 13
// floats.
void lab_to_linear_srgb4(const Lab* lab, std::size_t n, float* lin) {
  alignas(16) float l[4] = {}, a[4] = {}, b[4] = {};
  for (std::size_t k = 0; k < n; ++k) l[k] = lab[k].l, a[k] = lab[k].a, b[k] = lab[k].b;
  const __m128 fy = _mm_div_ps(_mm_add_ps(_mm_load_ps(l), _mm_set1_ps(16.0f)), _mm_set1_ps(116.0f));
  const __m128 fx = _mm_add_ps(fy, _mm_div_ps(_mm_load_ps(a), _mm_set1_ps(500.0f)));
  const __m128 fz = _mm_sub_ps(fy, _mm_div_ps(_mm_load_ps(b), _mm_set1_ps(200.0f)));
  const __m128 x = _mm_mul_ps(_mm_set1_ps(0.96422f), lab_g4(fx)), y = lab_g4(fy);
  const __m128 z = _mm_mul_ps(_mm_set1_ps(0.82521f), lab_g4(fz));
  const __m128 pr = non_negative4(row_of(kXyzToProPhoto, 0, x, y, z));
  const __m128 pg = non_negative4(row_of(kXyzToProPhoto, 1, x, y, z));
  const __m128 pb = non_negative4(_mm_mul_ps(_mm_set1_ps(1.2118128f), z));
  const working_rgb::Mat3& to_srgb = working_rgb::working_to_linear_srgb();
  const __m128 one = _mm_set1_ps(1.0f);
  __m128 p0 = _mm_min_ps(non_negative4(row_of(to_srgb, 0, pr, pg, pb)), one);
  __m128 p1 = _mm_min_ps(non_negative4(row_of(to_srgb, 1, pr, pg, pb)), one);
  __m128 p2 = _mm_min_ps(non_negative4(row_of(to_srgb, 2, pr, pg, pb)), one);
  __m128 p3 = _mm_setzero_ps();
  _MM_TRANSPOSE4_PS(p0, p1, p2, p3);  // now one pixel a register
  _mm_storeu_ps(lin, p0);
  _mm_storeu_ps(lin + 3, p1);
  _mm_storeu_ps(lin + 6, p2);
  _mm_storeu_ps(lin + 9, p3);
}

void lab_to_srgb84(const Lab* lab, std::size_t n, uint8_t* rgb) {
  float lin[16];
  lab_to_linear_srgb4(lab, n, lin);
  working_rgb::srgb8_from_linear_n(lin, rgb, n * 3);
}
#endif

}  // namespace

#if defined(__SSE2__)
Lab srgb8_to_lab_d50(const uint8_t* rgb) {
  Lab lab;
  srgb8_to_lab4(rgb, 1, &lab);
  return lab;
}

void lab_d50_to_srgb8(const Lab& lab, uint8_t* rgb) { lab_to_srgb84(&lab, 1, rgb); }

void srgb8_to_lab_d50_row(const uint8_t* rgb, Lab* lab, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) srgb8_to_lab4(rgb + i * 3, std::min<std::size_t>(4, n - i), lab + i);
}

void lab_d50_to_srgb8_row(const Lab* lab, uint8_t* rgb, std::size_t n) {
  // Linear values a chunk at a time, then their bytes in one pass.
  constexpr std::size_t kChunk = 64;
  float lin[kChunk * 3 + 4];
  for (std::size_t i = 0; i < n; i += kChunk) {
    const std::size_t m = std::min(kChunk, n - i);
    for (std::size_t k = 0; k < m; k += 4)
      lab_to_linear_srgb4(lab + i + k, std::min<std::size_t>(4, m - k), lin + k * 3);
    working_rgb::srgb8_from_linear_n(lin, rgb + i * 3, m * 3);
  }
}
#else
namespace {

// Cube root of t > 0.008856 from a table of quadratic pieces (relative
// error about one ulp); std::cbrt costs more than the rest of a pixel's
// conversion.
float lab_f(float t) {
  static const color_grading::PowTable cube_root(1.0f / 3.0f);
  return t > 0.008856452f ? cube_root(t) : t / 0.12841856f + 0.13793103f;
}
float lab_g(float t) { return t > 0.20689656f ? t * t * t : (t - 0.13793103f) * 0.12841856f; }
float non_negative(float v) { return v > 0.0f ? v : 0.0f; }

}  // namespace

Lab srgb8_to_lab_d50(const uint8_t* rgb) {
  const ByteToXyz& t = byte_to_xyz();
  const float x = non_negative(t.x[0][rgb[0]] + t.x[1][rgb[1]] + t.x[2][rgb[2]]);
  const float y = non_negative(t.y[0][rgb[0]] + t.y[1][rgb[1]] + t.y[2][rgb[2]]);
  const float z = non_negative(t.z[0][rgb[0]] + t.z[1][rgb[1]] + t.z[2][rgb[2]]);
  const float fx = lab_f(x), fy = lab_f(y), fz = lab_f(z);
  return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

void lab_d50_to_srgb8(const Lab& lab, uint8_t* rgb) {
  const float fy = (lab.l + 16.0f) / 116.0f, fx = fy + lab.a / 500.0f, fz = fy - lab.b / 200.0f;
  const float x = 0.96422f * lab_g(fx), y = lab_g(fy), z = 0.82521f * lab_g(fz);
  const float pp[3] = {non_negative(1.3459433f * x - 0.2556075f * y - 0.0511118f * z),
                       non_negative(-0.5445989f * x + 1.5081673f * y + 0.0205351f * z),
                       non_negative(1.2118128f * z)};
  float lin[3];
  working_rgb::mul(working_rgb::working_to_linear_srgb(), pp, lin);
  for (int c = 0; c < 3; ++c) rgb[c] = working_rgb::srgb8_from_linear(std::clamp(lin[c], 0.0f, 1.0f));
}

void srgb8_to_lab_d50_row(const uint8_t* rgb, Lab* lab, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) lab[i] = srgb8_to_lab_d50(rgb + i * 3);
}

void lab_d50_to_srgb8_row(const Lab* lab, uint8_t* rgb, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) lab_d50_to_srgb8(lab[i], rgb + i * 3);
}
#endif

float smoothstep01(float t) {
  t = t > 0.0f ? std::min(t, 1.0f) : 0.0f;
  return t * t * (3.0f - 2.0f * t);
}

float skin_tone_weight(float l, float c) {
  float chroma;
  if (c < 2.5f)
    chroma = 0.08f + 0.12f * smoothstep01(std::min(1.0f, c / 2.5f));
  else if (c <= 38.0f)
    chroma = std::max(0.35f, smoothstep01((c - 4.0f) / 10.0f));
  else
    chroma = smoothstep01((48.0f - c) / 10.0f);
  const float r = std::clamp((l - 52.0f) / 28.0f, -1.0f, 1.0f);
  float light = 1.0f - r * r;
  if (l > 66.0f) light *= smoothstep01((86.0f - l) / 20.0f);
  if (l < 20.0f) light *= smoothstep01((l - 10.0f) / 10.0f);
  return std::clamp(chroma * light, 0.0f, 1.0f);
}

}  // namespace zv::optimal_group_photo::ogp_face_composite
