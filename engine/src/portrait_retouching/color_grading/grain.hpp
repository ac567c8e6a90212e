#pragma once

// Film grain: a monochrome offset from a fixed integer hash of the pixel
// position, strongest at luminance 0.5, none at black or at white.

#include <cstdint>
#include <span>
#include <vector>

namespace zv::color_grading {

// The hash value (before scaling) and the noise in [−1, 1] of pixel (x, y).
uint32_t grain_hash(uint32_t x, uint32_t y);
float grain_noise(uint32_t x, uint32_t y);

struct GrainPrepared {
  uint32_t active = 0;  // amount > 1e-5
  float scale = 0.0f;   // amount × 0.15
};
GrainPrepared prepare_grain(float amount);

// `storage`, when large enough, holds the result (its contents are not read).
// `first_row` is the frame's first row in a larger image the frame is a
// band of: the noise follows the image's rows.
std::vector<float> apply_grain(const GrainPrepared& prep, std::span<const float> frame, uint32_t width,
                               uint32_t height, std::vector<float> storage = {}, uint32_t first_row = 0);

}  // namespace zv::color_grading
