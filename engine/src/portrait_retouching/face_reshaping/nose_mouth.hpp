#pragma once

// Nose and mouth reshaping from the 478 FaceMesh points: the nose's size,
// height, side shift, bridge, wings and tip, and the mouth's size, width,
// up-down and side shift and tilt, each as a displacement field.

#include <cstdint>
#include <optional>
#include <span>

#include "portrait_retouching/face_reshaping/face_field.hpp"

namespace zv::face_slimming {

struct NoseValues {
  float size = 0, height = 0, lr = 0, bridge = 0, ala = 0, tip = 0;
};

struct MouthValues {
  float size = 0, width = 0, ud = 0, lr = 0, tilt = 0;
};

// None when no value reaches 1e-6, there are fewer than 478 mesh points or
// not 106 landmarks (the eye protection and the fade toward the mouth need
// them), or the region is empty.
std::optional<FaceDisplacementField> nose_reshape_field(std::uint32_t width, std::uint32_t height,
                                                        std::span<const Vec2> mesh, std::span<const Vec2> landmarks,
                                                        const NoseValues& values, const FaceParsingMasks* masks);

// None when no value reaches 1e-6, there are fewer than 478 mesh points or
// the region is empty. No eye protection.
std::optional<FaceDisplacementField> mouth_reshape_field(std::uint32_t width, std::uint32_t height,
                                                         std::span<const Vec2> mesh, const MouthValues& values,
                                                         const FaceParsingMasks* masks);

}  // namespace zv::face_slimming
