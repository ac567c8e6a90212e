#pragma once

// How sharp a grey region is: the geometric mean of the Laplacian variance
// at two scales and the mean Sobel gradient, each divided by the
// sensitivity's Laplacian threshold.

#include <cstdint>
#include <optional>
#include <vector>

#include "smart_pick/gray_plane.hpp"

namespace zv::smart_pick::analysis {

struct LaplacianStats {
  float variance = 0;
  float mean = 0;
};

// Over the interior pixels; width and height at least 3, width × height values.
LaplacianStats laplacian_variance(const float* values, uint32_t width, uint32_t height);

enum class SharpnessKind { TwoFactors = 0, ThreeFactors = 1, Invalid = 2 };

struct RegionSharpness {
  SharpnessKind kind = SharpnessKind::Invalid;
  float lap2 = 0;
  float fused = 0;
  float lap1 = 0;
  float ten = 0;
  float n = 0;
};

// The targets are the sizes the planes were rendered at; only their ratio
// scales the secondary threshold.
RegionSharpness region_sharpness(const GrayPlane& primary, const std::optional<GrayPlane>& secondary,
                                 float lap_threshold, uint32_t primary_target, uint32_t secondary_target);

}  // namespace zv::smart_pick::analysis
