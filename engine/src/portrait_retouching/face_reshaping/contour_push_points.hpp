#pragma once

// The face-contour values as push points at landmarks: face slimming,
// cheekbones, jawline, face width, face length, chin length and pointed
// chin. The landmarks place every push; the skin contour, when there is
// one, only modulates the slimming strength.

#include <optional>
#include <span>
#include <vector>

#include "portrait_retouching/face_reshaping/face_field.hpp"
#include "portrait_retouching/face_reshaping/push_point_gather.hpp"

namespace zv::face_slimming {

struct ContourValues {
  float faceSlimmingDegree = 0, cheekboneLeft = 0, cheekboneRight = 0, jawlineLeft = 0, jawlineRight = 0,
        faceWidthAdjust = 0, faceShortAdjust = 0, chinLengthAdjust = 0, pointedChinLeft = 0, pointedChinRight = 0;
};

// Contour side tables, temple to chin.
inline constexpr std::array<std::size_t, 17> kContourSideOne = {1, 9, 10, 11, 12, 13, 14, 15, 16,
                                                                2, 3, 4,  5,  6,  7,  8,  0};
inline constexpr std::array<std::size_t, 17> kContourSideTwo = {17, 25, 26, 27, 28, 29, 30, 31, 32,
                                                                18, 19, 20, 21, 22, 23, 24, 0};

// `skin_contour`: outline points of the skin mask, or null.
std::vector<PushPt> contour_push_points(std::span<const Vec2> landmarks, const FaceMeasures& measures,
                                        const std::vector<Vec2>* skin_contour, const ContourValues& values);

}  // namespace zv::face_slimming
