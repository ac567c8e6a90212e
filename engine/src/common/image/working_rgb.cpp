#include "common/image/working_rgb.hpp"

#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

namespace zv::working_rgb {

namespace {

constexpr Mat3 kProPhotoToXyzD50 = {0.7976749f, 0.1351917f, 0.0313534f, 0.2880402f, 0.7118741f,
                                    0.0000857f, 0.0f,       0.0f,       0.82521f};
constexpr Mat3 kBradfordD50ToD65 = {0.9555767f,   -0.023039356f, 0.06316365f, -0.028289476f, 1.0099416f,
                                    0.021007653f, 0.012298174f,  -0.02048304f, 1.3299102f};
constexpr Mat3 kXyzD65ToLinearSrgb = {3.240455f,    -1.5371389f,   -0.4985316f, -0.9692665f, 1.876011f,
                                      0.04155608f, 0.055643413f, -0.20402585f, 1.0572252f};

constexpr float kShoulderThreshold = 0.9f;
constexpr float kShoulderWidth = 1.0f - 0.9f;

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

void parallel_pixels(size_t count, const std::function<void(size_t, size_t)>& body) {
  const int chunks = int(std::min<size_t>((count + 4095) / 4096, 4096));
  if (chunks <= 1) {
    body(0, count);
    return;
  }
  cv::parallel_for_(cv::Range(0, chunks), [&](const cv::Range& r) {
    const size_t begin = count * size_t(r.start) / size_t(chunks);
    const size_t end = count * size_t(r.end) / size_t(chunks);
    body(begin, end);
  });
}

inline void from_srgb01_pixel(const float* in, float* out) {
  float lin[3];
  for (int c = 0; c < 3; ++c) lin[c] = srgb_decode(in[c]);
  mul(linear_srgb_to_working(), lin, out);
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

WorkingRgb from_srgb8(const Rgb8Image& image) {
  WorkingRgb out;
  out.width = image.width;
  out.height = image.height;
  const size_t pixels = size_t(image.width) * image.height;
  out.data.assign(pixels * 3, 0.0f);
  parallel_pixels(pixels, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      float v[3];
      for (int c = 0; c < 3; ++c) v[c] = float(image.data[i * 3 + c]) * 0.003921569f;
      from_srgb01_pixel(v, out.data.data() + i * 3);
    }
  });
  return out;
}

Rgb8Image to_srgb8(const WorkingRgb& image) {
  const size_t pixels = size_t(image.width) * image.height;
  if (image.data.size() < pixels * 3) throw std::logic_error("working rgb size");
  Rgb8Image out{image.width, image.height, std::vector<uint8_t>(pixels * 3, 0)};
  parallel_pixels(pixels, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      float e[3];
      encode_display_pixel(image.data.data() + i * 3, e);
      for (int c = 0; c < 3; ++c) out.data[i * 3 + c] = uint8_t(std::clamp(e[c] * 255.0f + 0.5f, 0.0f, 255.0f));
    }
  });
  return out;
}

std::vector<float> to_srgb01_f32(const std::vector<float>& data) {
  std::vector<float> out(data.size(), 0.0f);
  const size_t pixels = data.size() / 3;
  parallel_pixels(pixels, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) encode_display_pixel(data.data() + i * 3, out.data() + i * 3);
  });
  return out;
}

Result<WorkingRgb> from_srgb01_f32(const std::vector<float>& data, uint32_t width, uint32_t height) {
  const size_t pixels = size_t(width) * height;
  if (data.size() != pixels * 3) return make_error("gpu_srgb01_f32 len mismatch");
  WorkingRgb out{std::vector<float>(data.size(), 0.0f), width, height};
  parallel_pixels(pixels, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      float v[3];
      for (int c = 0; c < 3; ++c) v[c] = std::clamp(data[i * 3 + c], 0.0f, 1.0f);
      from_srgb01_pixel(v, out.data.data() + i * 3);
    }
  });
  return out;
}

Result<WorkingRgb> from_linear_prophoto_f32(uint32_t width, uint32_t height, const std::vector<float>& data) {
  // u32 x u32 x 3 always fits in 64 bits; the check guards narrower size_t.
  const unsigned __int128 needed = (unsigned __int128)width * height * 3;
  if (needed > std::numeric_limits<size_t>::max()) return make_error("linear_prophoto_f32 dimensions overflow");
  if (data.size() != size_t(needed)) return make_error("linear_prophoto_f32 len mismatch");
  return from_linear_prophoto_f32(width, height, std::vector<float>(data));
}

Result<WorkingRgb> from_linear_prophoto_f32(uint32_t width, uint32_t height, std::vector<float>&& data) {
  const unsigned __int128 needed = (unsigned __int128)width * height * 3;
  if (needed > std::numeric_limits<size_t>::max()) return make_error("linear_prophoto_f32 dimensions overflow");
  if (data.size() != size_t(needed)) return make_error("linear_prophoto_f32 len mismatch");
  WorkingRgb out{std::move(data), width, height};
  parallel_pixels(out.data.size(), [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) out.data[i] = out.data[i] > 0.0f ? out.data[i] : 0.0f;
  });
  return out;
}

Result<WorkingRgb> from_gpu_prophoto_f32(const std::vector<float>& data, uint32_t width, uint32_t height) {
  if (data.size() != size_t(width) * height * 3) return make_error("gpu_prophoto_f32 len mismatch");
  return WorkingRgb{data, width, height};
}

WorkingRgb downscale_to_1024(const WorkingRgb& image) {
  const uint32_t m = std::max(image.width, image.height);
  if (m <= 1024) return image;
  const float k = 1024.0f / float(m);
  const uint32_t nw = std::max<uint32_t>(1, uint32_t(std::round(k * float(image.width))));
  const uint32_t nh = std::max<uint32_t>(1, uint32_t(std::round(k * float(image.height))));
  const float sx = float(image.width) / float(nw);
  const float sy = float(image.height) / float(nh);
  WorkingRgb out{std::vector<float>(size_t(nw) * nh * 3, 0.0f), nw, nh};
  parallel_pixels(size_t(nw) * nh, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const uint32_t x = uint32_t(i % nw), y = uint32_t(i / nw);
      const uint32_t src_x = std::min(uint32_t(std::floor(float(x) * sx)), image.width - 1);
      const uint32_t src_y = std::min(uint32_t(std::floor(float(y) * sy)), image.height - 1);
      const float* src = image.data.data() + (size_t(src_y) * image.width + src_x) * 3;
      std::copy(src, src + 3, out.data.data() + i * 3);
    }
  });
  return out;
}

}  // namespace zv::working_rgb
