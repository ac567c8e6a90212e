#pragma once

// Eye size, distance, tilt and position: each eye enlarged or shrunk, moved
// along or across the eye line and turned about its centre by its own
// values. Left is the eye of landmarks 33 … 42 (parsing class 5), right the
// eye of 87 … 96 (class 4).

#include <cstdint>
#include <optional>
#include <span>

#include "portrait_retouching/face_reshaping/face_field.hpp"

namespace zv::face_slimming {

struct EyeValues {
  float sizeLeft = 0, sizeRight = 0, distanceLeft = 0, distanceRight = 0, tiltLeft = 0, tiltRight = 0,
        positionLeft = 0, positionRight = 0;
};

std::optional<FaceDisplacementField> eye_reshape_field(std::uint32_t width, std::uint32_t height,
                                                       std::span<const Vec2> landmarks, const EyeValues& values,
                                                       const FaceParsingMasks* masks);

}  // namespace zv::face_slimming
