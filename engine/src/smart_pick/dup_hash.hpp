#pragma once

// The near-duplicate hash of a photo: signs, relative to their median, of
// the 8 × 8 lowest-frequency DCT coefficients of a 32 × 32 grey thumbnail.

#include <array>
#include <cstdint>

#include "common/image/decoded_image.hpp"

namespace zv::smart_pick::analysis {

// Orthonormal DCT-II of 32 values.
std::array<float, 32> dct32(const std::array<float, 32>& x);

// Bit 8r + c is coefficient (row r, column c) at or above the median.
uint64_t dup_hash(const DecodedImage& photo);
uint64_t dup_hash(const Rgb8Image& photo);

}  // namespace zv::smart_pick::analysis
