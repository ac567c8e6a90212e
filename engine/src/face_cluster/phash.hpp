#pragma once

// 256-bit mean hash of a 16 x 16 grey thumbnail: look-alike photos differ in
// few bits. Bit k (row-major thumbnail index) is bit 63 - k % 64 of word k / 64.

#include <array>
#include <cstdint>

#include "common/image/decoded_image.hpp"

namespace zv::face_cluster::phash {

using Hash = std::array<uint64_t, 4>;

// The 16 x 16 grey values (rounded triangle reduction, integer luma).
std::array<uint8_t, 256> grey_grid(const Rgb8Image& image);
Hash compute_phash(const Rgb8Image& image);

}  // namespace zv::face_cluster::phash
