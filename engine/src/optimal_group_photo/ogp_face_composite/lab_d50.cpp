#include "optimal_group_photo/ogp_face_composite/lab_d50.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "common/image/working_rgb_kernels.hpp"

namespace zv::optimal_group_photo::ogp_face_composite {

namespace {

// Cube root of t > 0.008856 from a bit-level first guess and three Newton
// steps (relative error under 1e-7); std::cbrt costs more than the rest
// of a pixel's conversion.
float lab_cbrt(float t) {
  float y = std::bit_cast<float>(std::bit_cast<uint32_t>(t) / 3 + 709921077u);
  for (int i = 0; i < 3; ++i) y = (2.0f * y + t / (y * y)) * (1.0f / 3.0f);
  return y;
}

float lab_f(float t) { return t > 0.008856452f ? lab_cbrt(t) : t / 0.12841856f + 0.13793103f; }
float lab_g(float t) { return t > 0.20689656f ? t * t * t : (t - 0.13793103f) * 0.12841856f; }
float non_negative(float v) { return v > 0.0f ? v : 0.0f; }

// The working image's byte decode (× 0.003921569, then the sRGB curve),
// tabulated once.
struct SrgbByteDecode {
  std::array<float, 256> linear{};
  SrgbByteDecode() {
    for (int b = 0; b < 256; ++b) linear[std::size_t(b)] = working_rgb::srgb_decode(float(b) * 0.003921569f);
  }
};

const SrgbByteDecode& srgb_byte_decode() {
  static const SrgbByteDecode table;
  return table;
}

}  // namespace

Lab srgb8_to_lab_d50(const uint8_t* rgb) {
  const auto& table = srgb_byte_decode().linear;
  const float lin[3] = {table[rgb[0]], table[rgb[1]], table[rgb[2]]};
  float pp[3];
  working_rgb::mul(working_rgb::linear_srgb_to_working(), lin, pp);
  const float x = non_negative((0.7976749f * pp[0] + 0.1351917f * pp[1] + 0.0313534f * pp[2]) / 0.96422f);
  const float y = non_negative(0.2880402f * pp[0] + 0.7118741f * pp[1] + 0.0000857f * pp[2]);
  const float z = non_negative(0.8252100f * pp[2] / 0.82521f);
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
