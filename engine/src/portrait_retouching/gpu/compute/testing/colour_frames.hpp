#pragma once

// Test-only frames and comparisons for the colour pipe's GPU tests.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "common/image/file_bytes.hpp"
#include "common/image/png_decode.hpp"
#include "common/image/working_rgb.hpp"
#include "portrait_retouching/color_grading/color_grade_params.hpp"
#include "portrait_retouching/color_grading/detail.hpp"

namespace zv::gpu::testing {

// Noise-like values from -0.05 to 1.55 over every channel, so clamps
// below 0 and headroom above 1 both show.
inline WorkingRgb noisy_frame(uint32_t w, uint32_t h) {
  WorkingRgb img{std::vector<float>(size_t(w) * h * 3), w, h};
  for (size_t i = 0; i < img.data.size(); ++i) img.data[i] = -0.05f + 1.6f * float((i * 7919) % 1000) / 1000.0f;
  return img;
}

// A real portrait (512 × 512) from python3-skimage, or nothing when the
// package is not installed.
inline std::optional<WorkingRgb> astronaut_photo() {
  constexpr const char* kPath = "/usr/lib/python3/dist-packages/skimage/data/astronaut.png";
  if (!std::filesystem::exists(kPath)) return std::nullopt;
  const auto bytes = image_utils::read_file_bytes(kPath);
  if (!bytes) return std::nullopt;
  const auto rgb8 = image_utils::decode_png_rgb8(*bytes);
  if (!rgb8) return std::nullopt;
  return working_rgb::from_srgb8(*rgb8);
}

inline float worst_difference(std::span<const float> a, std::span<const float> b) {
  float worst = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return a.size() == b.size() ? worst : INFINITY;
}

// The largest difference relative to the reference value, taken as at
// least 1: values far above white compare relatively.
inline float worst_relative_difference(std::span<const float> got, std::span<const float> want) {
  float worst = 0;
  for (size_t i = 0; i < std::min(got.size(), want.size()); ++i)
    worst = std::max(worst, std::abs(got[i] - want[i]) / std::max(1.0f, std::abs(want[i])));
  return got.size() == want.size() ? worst : INFINITY;
}

// The CPU sharpening with the GPU's one box pass where the CPU blurs twice.
inline std::vector<float> sharpen_one_pass(const WorkingRgb& img, const color_grading::ColorGradeParams& p) {
  const auto prep = color_grading::prepare_sharpen(p.sharpen_amount, p.sharpen_radius, p.sharpen_detail);
  const auto lum = color_grading::luminance_plane(img.data);
  const auto blur = color_grading::box_blur(lum, img.width, img.height, prep.radius);
  std::vector<float> out(img.data.size());
  for (size_t i = 0; i < lum.size(); ++i) {
    float d = lum[i] - blur[i];
    const float t = 255.0f * std::fabs(d) / prep.threshold;
    if (prep.threshold > 0.5f && t < 1.0f) d = d * t * t * (3.0f - 2.0f * t);
    for (int c = 0; c < 3; ++c) out[3 * i + c] = std::max(img.data[3 * i + c] + d * prep.strength, 0.0f);
  }
  return out;
}

}  // namespace zv::gpu::testing
