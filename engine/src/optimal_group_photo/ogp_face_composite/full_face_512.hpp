#pragma once

// The harmonised face laid over the target face crop in L*a*b* under the
// face mask: the soft transition of a replaced face happens here, in face
// space, so the paste into the photo can be a plain masked copy.

#include <span>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::optimal_group_photo::ogp_face_composite::full_face_512 {

// Rows [row_begin, row_end) of `out` (a copy of base): α ≤ 0.001 keeps the
// base bytes, α ≥ 0.999 takes the over bytes, otherwise the L*a*b* mix.
void blend_lab_rows(const Rgb8Image& base, const Rgb8Image& over, std::span<const float> mask, Rgb8Image& out,
                    std::size_t row_begin, std::size_t row_end);

// Error (internal) unless base and over are the same size with 512-pixel
// rows and the mask has one value per pixel.
Result<Rgb8Image> blend_full_face(const Rgb8Image& base, const Rgb8Image& over, std::span<const float> mask);

}  // namespace zv::optimal_group_photo::ogp_face_composite::full_face_512
