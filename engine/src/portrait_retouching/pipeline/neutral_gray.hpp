#pragma once

// Neutral-grey skin smoothing of one face crop: the crop's luminance minus
// its edge-preserving base, amplified and averaged, becomes a grey layer
// around 0.5 that a soft-light blend lays over the skin, lifting small dark
// spots and pressing small bright ones.

#include <cstdint>
#include <span>
#include <vector>

#include "common/image/working_rgb.hpp"
#include "common/result.hpp"
#include "portrait_retouching/masks/float_mask.hpp"

namespace zv::pipeline {

struct NeutralGrayRadii {
  uint32_t base = 0;    // guided filter: round(0.065 s) within 20..64
  uint32_t detail = 0;  // box mean: round(0.022 s) within 8..24
};
// s = the crop's shorter side, at least 1.
NeutralGrayRadii neutral_gray_radii(uint32_t width, uint32_t height);

// The grey layer of a luminance plane (width × height, sRGB-encoded Rec.709
// luma): clamp(box mean of 12 × (guided base − Y) + 0.5, 0.26, 0.74).
std::vector<float> neutral_gray_layer(std::span<const float> luma, uint32_t width, uint32_t height);

// One encoded channel e under grey g (soft light).
float neutral_gray_soft_light(float e, float g);

// The crop with the layer applied inside `mask` (height × width, already
// blurred) at min(1, degree). Error "neutral gray mask 尺寸与 ROI 不一致".
Result<WorkingRgb> neutral_gray_skin(const WorkingRgb& crop, const FloatMaskView& mask, float degree);

}  // namespace zv::pipeline
