#pragma once

// Brow distance, tilt, shape and position: each brow moved along and across
// the eye line, turned about its centre and bent, by its own values. The
// brows are found in parsing classes 2 and 3; without both there is no
// field. Values named Left act on class 3, the brow over the eye that
// eyeSizeLeft moves, Right on class 2, as for the brow thickness.

#include <cstdint>
#include <optional>
#include <span>

#include "portrait_retouching/face_reshaping/face_field.hpp"

namespace zv::face_slimming {

struct BrowValues {
  float distanceLeft = 0, distanceRight = 0, tiltLeft = 0, tiltRight = 0, shapeLeft = 0, shapeRight = 0,
        positionLeft = 0, positionRight = 0;
};

std::optional<FaceDisplacementField> brow_shape_field(std::uint32_t width, std::uint32_t height,
                                                      std::span<const Vec2> landmarks, const BrowValues& values,
                                                      const FaceParsingMasks* masks);

}  // namespace zv::face_slimming
