#pragma once

// One face's complete shape field: the 45 face values of the retouch
// parameters turned into a backward displacement over a rectangle of the
// image, the sum of the contour pushes, band stretches, the head and
// small-face scalings and the brow, eye, nose and mouth fields.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "portrait_retouching/face_reshaping/face_field.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::face_slimming {

// The face block of the retouch parameters, in argument order.
struct FaceShapeValues {
  // contour
  float faceSlimmingDegree = 0, cheekboneLeft = 0, cheekboneRight = 0, jawlineLeft = 0, jawlineRight = 0,
        faceWidthAdjust = 0, faceShortAdjust = 0, smallFaceAdjust = 0, philtrumAdjust = 0, middleFaceAdjust = 0,
        lowerFaceAdjust = 0, chinLengthAdjust = 0, pointedChinLeft = 0, pointedChinRight = 0, chinTuckAdjust = 0;
  // brows
  float browThicknessLeft = 0, browThicknessRight = 0, browDistanceLeft = 0, browDistanceRight = 0,
        browTiltLeft = 0, browTiltRight = 0, browShapeLeft = 0, browShapeRight = 0, browPositionLeft = 0,
        browPositionRight = 0;
  // eyes
  float eyeSizeLeft = 0, eyeSizeRight = 0, eyeDistanceLeft = 0, eyeDistanceRight = 0, eyeTiltLeft = 0,
        eyeTiltRight = 0, eyePositionLeft = 0, eyePositionRight = 0;
  // head
  float headShrinkAdjust = 0;
  // nose
  float noseSizeAdjust = 0, noseHeightAdjust = 0, noseLrAdjust = 0, noseBridgeAdjust = 0, noseAlaAdjust = 0,
        noseTipAdjust = 0;
  // mouth
  float mouthSizeAdjust = 0, mouthWidthAdjust = 0, mouthUdAdjust = 0, mouthLrAdjust = 0, mouthTiltAdjust = 0;

  friend bool operator==(const FaceShapeValues&, const FaceShapeValues&) = default;
};
static_assert(sizeof(FaceShapeValues) == 45 * sizeof(float));

FaceShapeValues face_shape_values(const bridge::PortraitRetouchParams& params);

// The field of one face, or none when the landmarks are not 106, when every
// value is 0 (a faceSlimmingDegree of 0 or less counting as 0) or when no
// contribution applies. `mesh` holds the face's FaceMesh points (empty when
// there are none; the nose and mouth need 478; mesh_points() converts). `masks` are the face's
// parsing classes 1 to 6 at width × height, or null.
std::optional<FaceDisplacementField> compute_face_displacement(std::uint32_t width, std::uint32_t height,
                                                               std::span<const bridge::F32Pair> landmarks,
                                                               std::span<const Vec2> mesh,
                                                               const FaceShapeValues& values,
                                                               const FaceParsingMasks* masks);

}  // namespace zv::face_slimming
