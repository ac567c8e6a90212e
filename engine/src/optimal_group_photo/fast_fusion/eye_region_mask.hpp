#pragma once

// The override mask of an eyes-only replacement in the target's 512 frame:
// hard inside both faces' eye outlines (the donor's carried over by the eye
// similarity), a soft band around them whose width follows the target's
// eye distance, zero beyond.

#include <array>
#include <optional>

#include "optimal_group_photo/fast_fusion/plane512.hpp"

namespace zv::optimal_group_photo::fast_fusion {

// The 478 face-mesh points of a face in its 512 frame (model output order).
using MeshPoints = std::vector<Point2f>;

inline constexpr std::array<uint16_t, 16> kMeshEyeA = {362, 382, 381, 380, 374, 373, 390, 249,
                                                       263, 466, 388, 387, 386, 385, 384, 398};
inline constexpr std::array<uint16_t, 16> kMeshEyeB = {33,  7,   163, 144, 145, 153, 154, 155,
                                                       133, 173, 157, 158, 159, 160, 161, 246};

struct EyeRegionRadii {
  uint32_t dilate1 = 0, dilate2 = 0, blur = 0;
  friend bool operator==(const EyeRegionRadii&, const EyeRegionRadii&) = default;
};

// From the target's eye distance E: round(0.11 E) in 7..22, round(0.05 E)
// in 3..12, round(0.072 E) in 5..16 (NaN as 0 before the clamp).
EyeRegionRadii eye_region_radii(float eye_distance);

// The mesh outlines are used only when both mesh lists are present; else the
// 106-point eyes (33–42, 87–96) of both faces.
Plane512 eye_region_mask(const Landmarks106& donor, const Landmarks106& target,
                         const std::optional<MeshPoints>& target_mesh, const std::optional<MeshPoints>& donor_mesh);

}  // namespace zv::optimal_group_photo::fast_fusion
