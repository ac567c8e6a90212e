#pragma once

// Test-only: 478 FaceMesh points of a made-up frontal face, in image pixels.
// Each eye's contour is an ellipse through its 16 points (corners at
// contour positions 0 and 8), its iris four points on a circle; every other
// point sits at the face centre.

#include <cmath>
#include <vector>

#include "portrait_retouching/face_inference/eye_segmentation.hpp"

namespace zv::face_inference_testing {

struct EyeShape {
  float cx = 0, cy = 0, half_width = 0, half_height = 0, iris_radius = 0;
};

inline void place_eye(std::vector<eye_segmentation::ImagePoint>& points, const std::array<std::size_t, 16>& contour,
                      const std::array<std::size_t, 5>& iris, const EyeShape& e) {
  constexpr float kPi = 3.14159265f;
  for (std::size_t k = 0; k < 16; ++k) {
    const float t = kPi * float(k) / 8.0f;
    points[contour[k]] = {e.cx + e.half_width * std::cos(t), e.cy + e.half_height * std::sin(t)};
  }
  for (std::size_t k = 0; k < 4; ++k) {
    const float t = kPi * float(k) / 2.0f;
    points[iris[k]] = {e.cx + e.iris_radius * std::cos(t), e.cy + e.iris_radius * std::sin(t)};
  }
  points[iris[4]] = {e.cx, e.cy};
}

// Eyes 0.2 side left and right of the centre, 0.1 side above it; the eye
// aspect ratio of both is about 0.42 (open).
inline std::vector<eye_segmentation::ImagePoint> synthetic_face_points(float cx, float cy, float side) {
  using namespace eye_segmentation;
  std::vector<ImagePoint> points(kMeshPoints, ImagePoint{cx, cy});
  const float hw = 0.08f * side, hh = 0.035f * side, ir = 0.03f * side;
  place_eye(points, kEyeFirstContour, kEyeFirstIris, {cx + 0.2f * side, cy - 0.1f * side, hw, hh, ir});
  place_eye(points, kEyeSecondContour, kEyeSecondIris, {cx - 0.2f * side, cy - 0.1f * side, hw, hh, ir});
  return points;
}

}  // namespace zv::face_inference_testing
