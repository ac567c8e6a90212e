#pragma once

// Resampling by a face displacement field, one output row per call so the
// callers can run rows in parallel and place them in order. A field's
// rectangle may reach past the image: the rows give values for every field
// column, and the whole-image warps write only the part inside the image.

#include <cstdint>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "portrait_retouching/face_reshaping/face_field.hpp"
#include "portrait_retouching/masks/float_mask.hpp"

namespace zv::face_slimming {

// Both planes hold at least width × height values; a field that does not
// moves nothing anywhere.
bool well_formed(const FaceDisplacementField& field);

// Row j of the field over 8-bit RGB: field.width RGB triples for image row
// y0 + j, columns x0 …; the source point is clamped to the smaller of the
// passed size and the source's own, then sampled bilinearly and truncated.
std::vector<std::uint8_t> warp_image_row(const Rgb8Image& source, std::uint32_t width, std::uint32_t height,
                                         const FaceDisplacementField& field, std::uint32_t j);

// The same over a float plane, the bilinear value as it comes.
std::vector<float> warp_plane_row(const FloatMask& source, std::uint32_t width, std::uint32_t height,
                                  const FaceDisplacementField& field, std::uint32_t j);

// A copy of `image` with the field's rectangle, clipped to the image,
// warped; rows in parallel from `image`. A field whose planes are shorter
// than width × height changes nothing.
Rgb8Image warp_image_by_field(const Rgb8Image& image, const FaceDisplacementField& field);

// A copy of `plane` with the field's rectangle, clipped to the plane, warped
// (pixels outside keep their values). Keeps masks aligned with a reshaped
// face.
FloatMask warp_plane_by_displacement(const FloatMask& plane, const FaceDisplacementField& field);

}  // namespace zv::face_slimming
