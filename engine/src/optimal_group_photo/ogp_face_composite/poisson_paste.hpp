#pragma once

// The blended 512-space face put into its rectangle of the full photo: a
// warp into the rectangle, optional sharpening under the rectangle's mask,
// then a plain copy wherever the mask is above 0.001. No equation system is
// solved: the soft edge was made by the face-space blend before.

#include <cstdint>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "live_portrait/paste/face_mask.hpp"
#include "live_portrait/paste/paste_back.hpp"

namespace zv::optimal_group_photo::ogp_face_composite::poisson_paste {

// Rows [row_begin, row_end) of the rectangle: patch pixels copied into out
// at (x + k, y + j) where the mask (clamped to 0..1) is above 0.001.
void copy_masked_rows(const Rgb8Image& patch, const live_portrait::FaceMaskView& mask, uint32_t x, uint32_t y,
                      Rgb8Image& out, std::size_t row_begin, std::size_t row_end);

// A copy of target with the face pasted. sharpen_amount: not finite or not
// above 0 sharpens nothing, above 1 acts as 1. An empty rectangle or one
// leaving the photo returns the photo unchanged. Errors (internal): the
// mask does not cover w × h, an inconsistent image.
Result<Rgb8Image> paste_face_roi(const Rgb8Image& face, const Rgb8Image& target,
                                 const live_portrait::WarpRows& transform, const live_portrait::FaceMaskView& roi_mask,
                                 uint32_t x, uint32_t y, uint32_t w, uint32_t h, float sharpen_amount);

// The same pasted pixels as the w × h rectangle alone, so a full-size photo
// is not copied for one face. Errors: as above, and (internal) an empty
// rectangle or one leaving the photo.
Result<Rgb8Image> paste_face_roi_only(const Rgb8Image& face, const Rgb8Image& target,
                                      const live_portrait::WarpRows& transform,
                                      const live_portrait::FaceMaskView& roi_mask, uint32_t x, uint32_t y, uint32_t w,
                                      uint32_t h, float sharpen_amount);
// The same onto `under`, the picture's w × h pixels at (x, y), for a caller
// that holds only that part of the picture. Error (internal): `under` is
// not w × h.
Result<Rgb8Image> paste_face_onto(const Rgb8Image& face, const live_portrait::WarpRows& transform,
                                  const live_portrait::FaceMaskView& roi_mask, uint32_t x, uint32_t y, uint32_t w,
                                  uint32_t h, float sharpen_amount, Rgb8Image under);

}  // namespace zv::optimal_group_photo::ogp_face_composite::poisson_paste
