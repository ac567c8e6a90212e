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
#include "portrait_retouching/masks/mask_window.hpp"

namespace zv::face_slimming {

// Both planes hold at least width × height values; a field that does not
// moves nothing anywhere.
bool well_formed(const FaceDisplacementField& field);

// Row j of the field over 8-bit RGB: field.width RGB triples for image row
// y0 + j, columns x0 …; the source point is clamped to the smaller of the
// passed size and the source's own, then sampled bilinearly and truncated.
// A source that holds the image's rows from `source_first` on (a band)
// counts as that many rows taller.
std::vector<std::uint8_t> warp_image_row(const Rgb8Image& source, std::uint32_t width, std::uint32_t height,
                                         const FaceDisplacementField& field, std::uint32_t j,
                                         std::uint32_t source_first = 0);

// The same over a float plane, the bilinear value as it comes.
std::vector<float> warp_plane_row(const FloatMask& source, std::uint32_t width, std::uint32_t height,
                                  const FaceDisplacementField& field, std::uint32_t j, std::uint32_t source_first = 0);

// The rows first … last − 1 of a width × height image, warped by the field,
// read of its input (the same rows, and inside the field's rectangle the
// cells its points sample): [*low, *high).
void field_source_rows(const FaceDisplacementField& field, std::uint32_t width, std::uint32_t height,
                       std::uint32_t first, std::uint32_t last, std::uint32_t& low, std::uint32_t& high);

// Rows first … last − 1 of warp_image_by_field's (or
// warp_plane_by_displacement's) result over the whole image, from `band`,
// the input's rows from `band_first` on, which must hold the rows
// field_source_rows names.
Rgb8Image warp_band_by_field(const Rgb8Image& band, std::uint32_t band_first, std::uint32_t height,
                             const FaceDisplacementField& field, std::uint32_t first, std::uint32_t last);
FloatMask warp_plane_band_by_displacement(const FloatMask& band, std::uint32_t band_first, std::uint32_t height,
                                          const FaceDisplacementField& field, std::uint32_t first,
                                          std::uint32_t last);

// A copy of `image` with the field's rectangle, clipped to the image,
// warped; rows in parallel from `image`. A field whose planes are shorter
// than width × height changes nothing.
Rgb8Image warp_image_by_field(const Rgb8Image& image, const FaceDisplacementField& field);

// A copy of `plane` with the field's rectangle, clipped to the plane, warped
// (pixels outside keep their values). Keeps masks aligned with a reshaped
// face.
FloatMask warp_plane_by_displacement(const FloatMask& plane, const FaceDisplacementField& field);

// The same over a mask of a width × height image that is 0 outside its
// window: the warped mask over the window widened to hold every point of
// the field's rectangle whose sample touches the window, outside which it
// is 0 too. Inside, its values are warp_plane_by_displacement's on the
// whole image's plane.
MaskWindow warp_plane_window_by_displacement(const MaskWindow& window, std::uint32_t width, std::uint32_t height,
                                             const FaceDisplacementField& field);

}  // namespace zv::face_slimming
