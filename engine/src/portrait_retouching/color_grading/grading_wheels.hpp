#pragma once

// Shadow, midtone, highlight and global wheels: each tints its luminance
// zone toward its hue (keeping luminance within a ratio of 0.5 … 2) and
// adds its luminance offset.

#include <cstdint>
#include <span>
#include <vector>

#include "portrait_retouching/color_grading/color_grade_params.hpp"

namespace zv::color_grading {

struct WheelsPrepared {
  uint32_t active = 0;  // any strength or luminance offset with |v| >= 1e-5
  float lo = 0.2f;      // mid − spread
  float span = 0.6f;    // 2 × spread
  float tint[4][3] = {};  // T = 2 (P − 0.5) of each wheel's hue: shadows, midtones, highlights, global
  float sat[4] = {};
  float lum[4] = {};
};
WheelsPrepared prepare_wheels(const ColorGradeParams& params);

// Shadow, midtone, highlight weights at luminance y (normalised to sum 1).
void wheel_weights(const WheelsPrepared& prep, float y, float* sw, float* mw, float* hw);

// Tints one pixel in place toward tint vector t.
void apply_tint_grading(float* rgb, const float* tint, float sat, float weight);

void wheels_pixel(const WheelsPrepared& prep, float* rgb);

// `storage`, when large enough, holds the result (its contents are not read).
std::vector<float> apply_grading_wheels(const WheelsPrepared& prep, std::span<const float> frame,
                                        std::vector<float> storage = {});

}  // namespace zv::color_grading
