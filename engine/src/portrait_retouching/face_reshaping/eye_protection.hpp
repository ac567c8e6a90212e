#pragma once

// Keeps slimming and stretching off the eyes: both planes of a field being
// built are multiplied by a weight that falls to 0 over the eyes, from the
// eye classes of the parsing masks when given and from two Gaussian bumps on
// the eye landmarks always.

#include <cstdint>
#include <span>
#include <vector>

#include "portrait_retouching/face_reshaping/face_field.hpp"

namespace zv::face_slimming {

struct DisplacementPlanes {
  std::vector<float> dx;
  std::vector<float> dy;
};

// dx, dy: w × h each over the ROI at (x0, y0) of a W × H image; landmarks:
// the face's 106 points. Planes of another length come back unchanged.
DisplacementPlanes protect_eyes(DisplacementPlanes planes, std::int32_t x0, std::int32_t y0, std::uint32_t w,
                                std::uint32_t h, std::uint32_t image_width, std::uint32_t image_height,
                                const FaceParsingMasks* masks, std::span<const Vec2> landmarks);

}  // namespace zv::face_slimming
