#include "optimal_group_photo/ogp_face_composite/lab_d50.hpp"

#include <algorithm>
#include <cmath>

#include "common/image/working_rgb_kernels.hpp"
#include "portrait_retouching/color_grading/pow_table.hpp"

namespace zv::optimal_group_photo::ogp_face_composite {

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
