#pragma once

// Moves the colours of an aligned replacement face toward the target face
// in the same 512 face space: zone by zone when the face_parsing model is
// loaded and both faces parse, else by one low-frequency L*a*b* shift.

#include <span>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::optimal_group_photo::ogp_face_composite {

// source: the aligned replacement face; reference: the target face crop;
// mask: 262,144 face-mask values. Every model failure falls back to the
// low-frequency method (a debug line says so). Error (internal) unless both
// images are 512 × 512 and the mask has 262,144 values.
Result<Rgb8Image> harmonize_face_colors(const Rgb8Image& source, const Rgb8Image& reference,
                                        std::span<const float> mask);

}  // namespace zv::optimal_group_photo::ogp_face_composite
