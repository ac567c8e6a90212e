#include "common/image/working_rgb_kernels.hpp"

#include <algorithm>
#include <cmath>

namespace zv::working_rgb {

namespace {

constexpr Mat3 kProPhotoToXyzD50 = {0.7976749f, 0.1351917f, 0.0313534f, 0.2880402f, 0.7118741f,
                                    0.0000857f, 0.0f,       0.0f,       0.82521f};
constexpr Mat3 kBradfordD50ToD65 = {0.9555767f,   -0.023039356f, 0.06316365f, -0.028289476f, 1.0099416f,
                                    0.021007653f, 0.012298174f,  -0.02048304f, 1.3299102f};
constexpr Mat3 kXyzD65ToLinearSrgb = {3.240455f,    -1.5371389f,   -0.4985316f, -0.9692665f, 1.876011f,
                                      0.04155608f, 0.055643413f, -0.20402585f, 1.0572252f};

constexpr float kShoulderThreshold = 0.9f;
constexpr float kShoulderWidth = 1.0f - 0.9f;  // 0.100000024 in single precision

Mat3 multiply(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 3; ++k) s += a[i * 3 + k] * b[k * 3 + j];
      r[i * 3 + j] = s;
    }
  return r;
}

Mat3 invert(const Mat3& m) {
  const float c00 = m[4] * m[8] - m[5] * m[7];
  const float c01 = m[5] * m[6] - m[3] * m[8];
  const float c02 = m[3] * m[7] - m[4] * m[6];
  const float det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  const float inv = 1.0f / det;
  return {c00 * inv,
          (m[2] * m[7] - m[1] * m[8]) * inv,
          (m[1] * m[5] - m[2] * m[4]) * inv,
          c01 * inv,
          (m[0] * m[8] - m[2] * m[6]) * inv,
          (m[2] * m[3] - m[0] * m[5]) * inv,
          c02 * inv,
          (m[1] * m[6] - m[0] * m[7]) * inv,
          (m[0] * m[4] - m[1] * m[3]) * inv};
}

}  // namespace

const Mat3& working_to_linear_srgb() {
  static const Mat3 m = multiply(multiply(kXyzD65ToLinearSrgb, kBradfordD50ToD65), kProPhotoToXyzD50);
  return m;
}

const Mat3& linear_srgb_to_working() {
  static const Mat3 m = invert(working_to_linear_srgb());
  return m;
}

float srgb_decode(float v) {
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float srgb_encode(float v) {
  return v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 0.41666666f) - 0.055f;
}

void encode_display_pixel(const float* working, float* display) {
  float lin[3];
  mul(working_to_linear_srgb(), working, lin);
  if (lin[0] < 0.0f || lin[1] < 0.0f || lin[2] < 0.0f) {
    for (float& v : lin)
      if (!(v >= 0.0f)) v = 0.0f;
  }
  const float y = 0.2126729f * lin[0] + 0.7151522f * lin[1] + 0.0721750f * lin[2];
  if (y > kShoulderThreshold) {
    const float t = (y - kShoulderThreshold) / kShoulderWidth;
    const float y2 = kShoulderThreshold + kShoulderWidth * t / (t + 1.0f);
    const float k = y2 / y;
    for (float& v : lin) v *= k;
  }
  for (int c = 0; c < 3; ++c) display[c] = srgb_encode(std::clamp(lin[c], 0.0f, 1.0f));
}

void encode_srgb8_pixel(const float* working, uint8_t* bytes) {
  float e[3];
  encode_display_pixel(working, e);
  for (int c = 0; c < 3; ++c) bytes[c] = uint8_t(std::clamp(e[c] * 255.0f + 0.5f, 0.0f, 255.0f));
}

void decode_srgb01_pixel(const float* encoded, float* working) {
  float lin[3];
  for (int c = 0; c < 3; ++c) lin[c] = srgb_decode(std::clamp(encoded[c], 0.0f, 1.0f));
  mul(linear_srgb_to_working(), lin, working);
}

void decode_srgb8_pixel(const uint8_t* bytes, float* working) {
  float lin[3];
  for (int c = 0; c < 3; ++c) lin[c] = srgb_decode(float(bytes[c]) * 0.003921569f);
  mul(linear_srgb_to_working(), lin, working);
}

std::size_t nearest_source_index(std::size_t i, uint32_t src_w, uint32_t src_h, uint32_t dst_w, float sx, float sy) {
  const uint32_t x = uint32_t(i % dst_w), y = uint32_t(i / dst_w);
  const float fx = std::floor(float(x) * sx), fy = std::floor(float(y) * sy);
  const uint32_t src_x = std::min(fx > 0.0f ? uint32_t(fx) : 0u, src_w - 1);
  const uint32_t src_y = std::min(fy > 0.0f ? uint32_t(fy) : 0u, src_h - 1);
  return std::size_t(src_y) * src_w + src_x;
}

}  // namespace zv::working_rgb
