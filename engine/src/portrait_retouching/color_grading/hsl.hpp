#pragma once

// Per-hue HSL offsets over eight fixed zones; the CPU smooths the per-pixel
// offsets over a 5×5 window before applying them.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace zv::color_grading {

inline constexpr float kHslZoneCentres[8] = {0, 30, 60, 120, 180, 240, 270, 330};

// Raised-cosine weight of a hue in zone z (0 beyond 30 degrees).
float hsl_zone_weight(float hue, int zone);

struct HslPrepared {
  uint32_t active = 0;  // any |value| >= 1e-5
  float values[24] = {};
};
HslPrepared prepare_hsl(const std::array<float, 24>& values);

// In place: 5-sample running mean along rows, then along columns; the
// divisor counts the samples inside the image.
void hsl_box_blur_plane(std::vector<float>& plane, uint32_t width, uint32_t height);

// `storage`, when large enough, holds the result; its contents are not read,
// unless it is `frame`'s own memory, which the result then writes over.
std::vector<float> apply_hsl(const HslPrepared& prep, std::span<const float> frame, uint32_t width, uint32_t height,
                             std::vector<float> storage = {});

}  // namespace zv::color_grading
