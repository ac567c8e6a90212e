#pragma once

// The display-linear step of the 8-bit encoding, eight working pixels at a
// time with AVX2: the same operations in the same order as the one-pixel
// step, so every value equals the plain loop's. Only for a CPU with AVX2.

#include <cstddef>

#include "common/image/working_rgb_kernels.hpp"

namespace zv::working_rgb {

// For the first pixels of `working` (RGB floats), a multiple of eight of
// them, their display-linear sRGB through `to_srgb` (negatives to 0, the
// luminance shoulder) clamped to 0..1 as std::clamp clamps, into `lin` as
// RGB floats; returns how many it did, the rest are the caller's.
std::size_t display_linear01_avx2(const Mat3& to_srgb, const float* working, float* lin, std::size_t pixels);

}  // namespace zv::working_rgb
