#pragma once

// Separable dilation, erosion and box mean of 512 planes over a square
// (2r + 1)² window with the border value repeated, on OpenCV's filters
// (which run on the engine's data-parallel pool).
//
// Dilation starts from 0 and erosion from 1, so results are never below 0
// or above 1; a NaN tap changes neither. The box mean divides by (2r + 1)²
// everywhere, border taps counted each time they repeat.

#include "optimal_group_photo/fast_fusion/plane512.hpp"

namespace zv::optimal_group_photo::fast_fusion {

// Larger radii are read as this one (the callers use at most 22).
inline constexpr uint32_t kMaxFilterRadius = 1024;

Plane512 dilate_512(const Plane512& plane, uint32_t radius);
Plane512 erode_512(const Plane512& plane, uint32_t radius);
Plane512 box_blur_512(const Plane512& plane, uint32_t radius);

}  // namespace zv::optimal_group_photo::fast_fusion
