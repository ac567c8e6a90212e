#pragma once

// Colour editor: one freely placed hue band (centre, range, softness) with
// hue, saturation and lightness shifts; weak-chroma pixels are left alone.

#include <cstdint>
#include <span>
#include <vector>

namespace zv::color_grading {

struct ColorEditorPrepared {
  uint32_t active = 0;  // any shift with |v| >= 1e-5
  float hue_center = 0.0f;
  float hard = 15.0f;  // range / 2: full effect within
  float soft = 45.0f;  // range × (1 + smoothness): no effect from
  float hue_shift = 0.0f, sat_shift = 0.0f, lum_shift = 0.0f;
};
ColorEditorPrepared prepare_color_editor(float hue_center, float hue_range, float smoothness, float hue_shift,
                                         float sat_shift, float lum_shift);

// Band weight (before the chroma factor) of a hue; 0 outside the band.
float color_editor_band_weight(const ColorEditorPrepared& prep, float hue);

// One pixel in place.
void color_editor_pixel(const ColorEditorPrepared& prep, float* rgb);

// `storage`, when large enough, holds the result (its contents are not read).
std::vector<float> apply_color_editor(const ColorEditorPrepared& prep, std::span<const float> frame,
                                      std::vector<float> storage = {});

}  // namespace zv::color_grading
