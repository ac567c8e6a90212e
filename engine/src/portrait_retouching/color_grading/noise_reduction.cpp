#include <algorithm>
#include <cmath>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/color_grading/color_space.hpp"
#include "portrait_retouching/color_grading/detail.hpp"
#include "portrait_retouching/color_grading/frame_buffer.hpp"
#include "portrait_retouching/color_grading/for_each_index.hpp"

namespace zv::color_grading {

namespace {

constexpr float kCbScale = 0.50004286f;  // 1 / (2 (1 − KB))
constexpr float kCrScale = 0.70228678f;  // 1 / (2 (1 − KR))

}  // namespace

LuminanceNoisePrepared prepare_luminance_noise(float strength, float detail, float contrast) {
  LuminanceNoisePrepared prep;
  prep.active = strength > 1e-5f;
  prep.radius = uint32_t(std::round(strength * 6.0f + 2.0f));
  prep.eps = (1.0f - detail) * 1800.0f + 200.0f;
  prep.strength = strength;
  prep.contrast_mix = std::fabs(contrast) > 1e-5f ? (contrast + 1.0f) * 0.5f : 0.0f;
  return prep;
}

namespace {

// `out` may be `frame`: the guide is taken from the frame first, and each
// value is read for its channel's plane and mix before it is written.
void luminance_noise_into(const LuminanceNoisePrepared& prep, std::span<const float> frame, float* out,
                          uint32_t width, uint32_t height) {
  const std::size_t n = frame.size() / 3;
  std::vector<float> guide = new_buffer(n);
  for_each_index(n, [&](std::size_t i) {
    guide[i] = pp_lum(255.0f * frame[3 * i], 255.0f * frame[3 * i + 1], 255.0f * frame[3 * i + 2]);
  });
  const GuideMeans means = guide_means(guide, width, height, prep.radius);
  // One channel's plane at a time: three at once cost two more planes for
  // the whole filter. The filter works in the channel's plane and gives its
  // result back in it, so the mix reads the channel from the frame.
  std::vector<float> plane = new_buffer(n);
  for (int c = 0; c < 3; ++c) {
    for_each_index(n, [&](std::size_t i) { plane[i] = 255.0f * frame[3 * i + c]; });
    plane = guided_filter(means, guide, std::move(plane), width, height, prep.radius, prep.eps);
    const std::vector<float>& q = plane;
    for_each_index(n, [&](std::size_t i) {
      const float p = 255.0f * frame[3 * i + c];
      float v = p + (q[i] - p) * prep.strength;
      if (prep.contrast_mix != 0.0f) v = v * (1.0f - prep.contrast_mix) + p * prep.contrast_mix;
      out[3 * i + c] = clamp0(v) / 255.0f;
    });
  }
}

// `out` may be `frame`: the planes are taken from the frame first, and the
// result is made from them alone.
void color_noise_into(const ColorNoisePrepared& prep, std::span<const float> frame, float* out, uint32_t width,
                      uint32_t height) {
  const std::size_t n = frame.size() / 3;
  std::vector<float> y = new_buffer<float>(n), cb = new_buffer<float>(n), cr = new_buffer<float>(n);
  for_each_index(n, [&](std::size_t i) {
    const float r = frame[3 * i], g = frame[3 * i + 1], b = frame[3 * i + 2];
    y[i] = pp_lum(r, g, b);
    cb[i] = (b - y[i]) * kCbScale;
    cr[i] = (r - y[i]) * kCrScale;
  });
  const std::vector<float> cb_s = box_blur_passes(cb, width, height, prep.radius, prep.passes);
  const std::vector<float> cr_s = box_blur_passes(cr, width, height, prep.radius, prep.passes);
  const float d = prep.detail;
  for_each_index(n, [&](std::size_t i) {
    const float cb2 = cb[i] * d + cb_s[i] * (1.0f - d);
    const float cr2 = cr[i] * d + cr_s[i] * (1.0f - d);
    const float r = std::max(y[i] + cr2 / kCrScale, 0.0f);
    const float b = std::max(y[i] + cb2 / kCbScale, 0.0f);
    const float g = std::max((y[i] - kPpLumR * r - kPpLumB * b) / kPpLumG, 0.0f);
    out[3 * i] = r, out[3 * i + 1] = g, out[3 * i + 2] = b;
  });
}

}  // namespace

std::vector<float> reduce_luminance_noise(const LuminanceNoisePrepared& prep, std::span<const float> frame,
                                          uint32_t width, uint32_t height, std::vector<float> storage) {
  std::vector<float> out = reuse_buffer(std::move(storage), frame.size());
  luminance_noise_into(prep, frame, out.data(), width, height);
  return out;
}

void reduce_luminance_noise_in_place(const LuminanceNoisePrepared& prep, std::vector<float>& frame, uint32_t width,
                                     uint32_t height) {
  luminance_noise_into(prep, frame, frame.data(), width, height);
}

ColorNoisePrepared prepare_color_noise(float strength, float detail, float smoothness) {
  ColorNoisePrepared prep;
  prep.active = strength > 1e-5f;
  prep.radius = uint32_t(std::round(strength * 10.0f + 2.0f));
  prep.passes = uint32_t(std::round(smoothness * 2.0f + 1.0f));
  prep.detail = detail;
  return prep;
}

std::vector<float> reduce_color_noise(const ColorNoisePrepared& prep, std::span<const float> frame, uint32_t width,
                                      uint32_t height, std::vector<float> storage) {
  std::vector<float> out = reuse_buffer(std::move(storage), frame.size());
  color_noise_into(prep, frame, out.data(), width, height);
  return out;
}

void reduce_color_noise_in_place(const ColorNoisePrepared& prep, std::vector<float>& frame, uint32_t width,
                                 uint32_t height) {
  color_noise_into(prep, frame, frame.data(), width, height);
}

}  // namespace zv::color_grading
