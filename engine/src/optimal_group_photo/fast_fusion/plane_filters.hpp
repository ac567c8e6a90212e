#pragma once

// Separable dilation, erosion and box mean of 512 planes: a horizontal pass
// into an intermediate plane, then a vertical pass, each over the 2r + 1
// neighbours from −r to +r with the border value repeated, so two passes
// make a (2r + 1)² window. Rows run on the data-parallel pool.
//
// Dilation starts from 0 and erosion from 1, so results are never below 0
// or above 1; a NaN tap changes neither. The box mean divides by 2r + 1
// everywhere, border taps counted each time they repeat.

#include "optimal_group_photo/fast_fusion/plane512.hpp"

namespace zv::optimal_group_photo::fast_fusion {

// Larger radii are read as this one (the callers use at most 22).
inline constexpr uint32_t kMaxFilterRadius = 1024;

Plane512 dilate_512(const Plane512& plane, uint32_t radius);
Plane512 erode_512(const Plane512& plane, uint32_t radius);
Plane512 box_blur_512(const Plane512& plane, uint32_t radius);

// The per-row kernels of the passes: rows [row_begin, row_end) of `out`
// from `in`, both 512 × 512.
void dilate_h_rows(const float* in, float* out, std::size_t row_begin, std::size_t row_end, uint32_t radius);
void dilate_v_rows(const float* in, float* out, std::size_t row_begin, std::size_t row_end, uint32_t radius);
void erode_h_rows(const float* in, float* out, std::size_t row_begin, std::size_t row_end, uint32_t radius);
void erode_v_rows(const float* in, float* out, std::size_t row_begin, std::size_t row_end, uint32_t radius);
void box_blur_h_rows(const float* in, float* out, std::size_t row_begin, std::size_t row_end, uint32_t radius);
void box_blur_v_rows(const float* in, float* out, std::size_t row_begin, std::size_t row_end, uint32_t radius);

}  // namespace zv::optimal_group_photo::fast_fusion
