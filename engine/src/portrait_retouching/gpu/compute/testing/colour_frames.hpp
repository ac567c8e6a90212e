#pragma once

// Test-only frames and comparisons for the colour pipe's GPU tests.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "common/image/working_rgb.hpp"

namespace zv::gpu::testing {

// Noise-like values from -0.05 to 1.55 over every channel, so clamps
// below 0 and headroom above 1 both show.
inline WorkingRgb noisy_frame(uint32_t w, uint32_t h) {
  WorkingRgb img{std::vector<float>(size_t(w) * h * 3), w, h};
  for (size_t i = 0; i < img.data.size(); ++i) img.data[i] = -0.05f + 1.6f * float((i * 7919) % 1000) / 1000.0f;
  return img;
}

inline float worst_difference(std::span<const float> a, std::span<const float> b) {
  float worst = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return a.size() == b.size() ? worst : INFINITY;
}

}  // namespace zv::gpu::testing
