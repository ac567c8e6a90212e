#pragma once

// The slimming flow of neck, arms, waist and legs: pairs of Gaussian pushes
// on both sides of each body part, pointing away from it, summed into a
// backward flow (W × H × 2, dx then dy), weakened on the protected face and
// smoothed with a 3 × 3 kernel.

#include <array>
#include <cstdint>
#include <vector>

#include "portrait_retouching/face_inference/precompute_inputs.hpp"
#include "portrait_retouching/masks/float_mask.hpp"

namespace zv::fbbr {

using face_inference::BodyPose;

inline constexpr const char* kFbbrTarget = "zorvik_ai_native::portrait_retouching::body_reshaping::fbbr";

// One push, laid out as the GPU reads it (32 bytes).
struct Center {
  float cx = 0, cy = 0;
  float dir_x = 0, dir_y = 0;
  float sigma = 0;
  float max_disp = 0;
  float _pad0 = 0, _pad1 = 0;
};
static_assert(sizeof(Center) == 32);

inline constexpr std::size_t kMaxCenters = 122;

// Strengths in the order neck, arm, waist, leg.
using SlimmingStrengths = std::array<float, 4>;

struct LimbSpec {
  int from, to;
  float width_factor;
};
inline constexpr std::array<LimbSpec, 4> kArmLimbs = {{{5, 7, 0.5f}, {7, 9, 0.4f}, {6, 8, 0.5f}, {8, 10, 0.4f}}};
inline constexpr std::array<LimbSpec, 4> kLegLimbs = {{{11, 13, 0.45f}, {13, 15, 0.35f}, {12, 14, 0.45f}, {14, 16, 0.35f}}};

std::vector<Center> build_extra_flow_centers(const BodyPose& pose, const SlimmingStrengths& strengths);

// The 12 pushes of one limb; nothing when an end is invalid or the limb is
// shorter than 10 pixels.
void push_limb_centers(std::vector<Center>& list, const BodyPose& pose, int from, int to, float strength,
                       float width_factor);

// Row kernels over a flow of `width` pixels a row; `row` points at its dx of x = 0.
void gather_extra_flow_rows(float* row, uint32_t y, uint32_t width, const std::vector<Center>& centers);
void apply_protect_mask_rows(float* row, uint32_t y, uint32_t width, const FloatMask& mask);
// `src` holds the flow's rows from src_first on, rows y − 1 … y + 1 among them.
void smooth_flow_rows(float* out_row, const float* src, uint32_t src_first, uint32_t y, uint32_t width,
                      uint32_t height);

// Smooths in place; border pixels keep their values.
void smooth_flow_cpu(std::vector<float>& flow, uint32_t width, uint32_t height);

// Rows first … last − 1 of the smoothed extra flow on the CPU, from the
// rows around them only. `protect_mask`, when given, holds the protect
// mask's rows from mask_first on, rows first − 1 … last among them (as far
// as the image goes).
std::vector<float> extra_flow_rows(const std::vector<Center>& centers, uint32_t width, uint32_t height,
                                   const FloatMask* protect_mask, uint32_t mask_first, uint32_t first,
                                   uint32_t last);

// The smoothed extra flow, all zero when no push applies. The GPU kernels
// first when the context is available; a failed gather is logged and both
// steps run on the CPU, a failed smoothing alone is done on the CPU without
// a word. Never fails.
std::vector<float> gather_extra_body_flow(const BodyPose& pose, uint32_t width, uint32_t height,
                                          const SlimmingStrengths& strengths, const FloatMask* protect_mask);

}  // namespace zv::fbbr
