#pragma once

// Head shrink and small face: an elliptic region around the face scaled
// about its centre, uniform inside 0.88 of the normalised radius and fading
// out smoothly up to 1.10, so the image outside the ellipse stays put.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "portrait_retouching/face_reshaping/face_field.hpp"

namespace zv::face_slimming {

// The ellipse and its box, for the row computation.
struct Ellipse {
  float cx = 0, cy = 0, rx = 0, ry = 0, k = 0;  // k = 1/s − 1
  std::int32_t left = 0, top = 0;
  std::uint32_t width = 0, height = 0;
};

// One row of the field (dx and dy, ellipse.width values each).
void elliptic_scale_row(const Ellipse& e, std::uint32_t row, float* dx, float* dy);

// None for |value| < 0.0001, fewer than 106 landmarks or an empty box.
std::optional<FaceDisplacementField> elliptic_scale_field(std::uint32_t width, std::uint32_t height,
                                                          std::span<const Vec2> landmarks, float value, float size,
                                                          float strength, float drop);

}  // namespace zv::face_slimming
