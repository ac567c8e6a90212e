#include "portrait_retouching/face_reshaping/face_displacement.hpp"

#include <cstring>

namespace zv::face_slimming {

FaceShapeValues face_shape_values(const bridge::PortraitRetouchParams& p) {
  return FaceShapeValues{
      p.faceSlimmingDegree, p.cheekboneLeft,     p.cheekboneRight,     p.jawlineLeft,      p.jawlineRight,
      p.faceWidthAdjust,    p.faceShortAdjust,   p.smallFaceAdjust,    p.philtrumAdjust,   p.middleFaceAdjust,
      p.lowerFaceAdjust,    p.chinLengthAdjust,  p.pointedChinLeft,    p.pointedChinRight, p.chinTuckAdjust,
      p.browThicknessLeft,  p.browThicknessRight, p.browDistanceLeft,  p.browDistanceRight, p.browTiltLeft,
      p.browTiltRight,      p.browShapeLeft,     p.browShapeRight,     p.browPositionLeft, p.browPositionRight,
      p.eyeSizeLeft,        p.eyeSizeRight,      p.eyeDistanceLeft,    p.eyeDistanceRight, p.eyeTiltLeft,
      p.eyeTiltRight,       p.eyePositionLeft,   p.eyePositionRight,   p.headShrinkAdjust, p.noseSizeAdjust,
      p.noseHeightAdjust,   p.noseLrAdjust,      p.noseBridgeAdjust,   p.noseAlaAdjust,    p.noseTipAdjust,
      p.mouthSizeAdjust,    p.mouthWidthAdjust,  p.mouthUdAdjust,      p.mouthLrAdjust,    p.mouthTiltAdjust};
}

std::optional<FaceDisplacementField> compute_face_displacement(std::uint32_t, std::uint32_t,
                                                               std::span<const bridge::F32Pair>,
                                                               std::span<const Vec2>,
                                                               const FaceShapeValues&, const FaceParsingMasks*) {
  return std::nullopt;
}

}  // namespace zv::face_slimming
