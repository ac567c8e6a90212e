#pragma once

// Face masks over a paste region, made from a mask image in a face's 512
// crop frame or from the built-in soft square: value = min((r + g + b) / 765,
// 1) of the mask warped like a face (warp_to_roi), in three equal channels.

#include <cstdint>
#include <span>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "live_portrait/math/crop_geometry.hpp"
#include "live_portrait/paste/face_mask.hpp"
#include "live_portrait/paste/paste_back.hpp"

namespace zv::live_portrait {

// The built-in 512 × 512 grey mask: 255 on the square 16..496 × 16..496,
// floor(255 × (1 − d / 16)) within 16 pixels of it (d its Euclidean
// distance), 0 beyond; rounded corners, 0 on the top and left border and 15
// on the bottom and right one. Made once on first use, read-only after.
const Rgb8Image& mask_template_rgb();

// Error (internal) when the mask image is inconsistent.
Result<FaceMask> warp_mask_to_roi(const Rgb8Image& mask_image, uint32_t x, uint32_t y, uint32_t w, uint32_t h,
                                  const WarpRows& matrix);

Result<FaceMask> warp_template_mask_to_roi(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const WarpRows& matrix);

// The mask the pass made beside `paste`, made again from the paste's own
// values (the same bytes), for a paste kept without its mask.
Result<FaceMask> paste_mask_of(const FacePaste& paste);

// The built-in mask at the position and size of face A's crop square and
// with face B's roll. Crop factor as crop_factor_with_percent. Errors:
// crop_rect_from_landmarks's for either set.
Result<FaceMask> crop_aligned_face_borrowed_roll(std::span<const Point2f> points_a,
                                                 std::span<const Point2f> points_b, float crop_factor,
                                                 uint32_t x, uint32_t y, uint32_t w, uint32_t h);

// The first two rows of a 3 × 3 matrix, as the warps take them.
inline WarpRows warp_rows(const Mat3& m) { return {m[0], m[1], m[2], m[3], m[4], m[5]}; }

}  // namespace zv::live_portrait
