#pragma once

// The final blend mask of a direct face replacement in the target's 512
// frame: the face region eroded, joined with the features, faded at the
// crop border by the feather template, spread, gated to the face region
// and passed through a smoothstep; or, when only the eyes are replaced, an
// override mask through the same smoothstep.

#include <optional>

#include "common/image/decoded_image.hpp"
#include "optimal_group_photo/fast_fusion/plane512.hpp"

namespace zv::optimal_group_photo::fast_fusion {

struct FaceBlendMask {
  Plane512 weights;  // 0..1, after the smoothstep
  Rgb8Image preview;  // 512 × 512, (v, v, v) with v = round(255 · weight)
};

// The feather template, 512 × 512 grey: floor(255 · clamp(d, 0, 16) / 16)
// with d the distance to the nearest border (min(x, y, 512 − x, 512 − y)),
// or within the 16 × 16 corner squares 16 minus the distance to the corner
// centre (16 or 496 on each axis). Made once on first use.
const std::vector<uint8_t>& feather_template();

FaceBlendMask face_blend_mask(const Landmarks106& target, const std::optional<Plane512>& override_mask);

// w clamped to 0..1 then w² (3 − 2w).
float blend_smoothstep(float w);

}  // namespace zv::optimal_group_photo::fast_fusion
