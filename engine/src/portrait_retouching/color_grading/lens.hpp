#pragma once

// Lens corrections, in this order: one-parameter radial distortion (with
// an optional zoom that keeps pincushion corners inside), an elliptical
// vignette, and defringing of purple and green hues near strong edges.

#include <cstdint>
#include <span>
#include <vector>

namespace zv::color_grading {

struct DistortionPrepared {
  uint32_t active = 0;  // |distortion| > 1e-5
  float cx = 0, cy = 0, diag = 1;
  float k = 0.0f;     // distortion × −0.15 (>= 0) or × −0.5 (< 0)
  float zoom = 1.0f;  // bisection result when k > 1e-6 and the crop is constrained
};
DistortionPrepared prepare_distortion(float distortion, bool constrain_crop, uint32_t width, uint32_t height);
// Resamples into a new zero-filled frame (bilinear; outside is black).
std::vector<float> correct_distortion(const DistortionPrepared& prep, std::span<const float> frame, uint32_t width,
                                      uint32_t height);
// The same into `storage`'s memory when it is large enough (every value is
// written, so its contents do not matter).
std::vector<float> correct_distortion(const DistortionPrepared& prep, std::span<const float> frame, uint32_t width,
                                      uint32_t height, std::vector<float> storage);

struct VignettePrepared {
  uint32_t active = 0;  // |amount| > 1e-5
  float amount = 0.0f;
  float start = 0.0f;  // midpoint (clamped to 0.01 … 0.99) × √2
  float span = 0.0f;   // √2 − start
  float cx = 0, cy = 0;
};
VignettePrepared prepare_vignette(float amount, float midpoint, uint32_t width, uint32_t height);
float vignette_factor(const VignettePrepared& prep, float x, float y);
void apply_vignette(const VignettePrepared& prep, std::vector<float>& frame, uint32_t width, uint32_t height);

struct DefringePrepared {
  uint32_t active = 0;  // either amount > 1e-5
  float purple = 0.0f;
  float green = 0.0f;
};
DefringePrepared prepare_defringe(float purple, float green);
// In place; needs width >= 3 and height >= 3 (smaller frames are left alone).
void defringe(const DefringePrepared& prep, std::vector<float>& frame, uint32_t width, uint32_t height);

}  // namespace zv::color_grading
