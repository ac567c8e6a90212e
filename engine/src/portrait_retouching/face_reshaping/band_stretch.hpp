#pragma once

// The four vertical-proportion values of a face (philtrum, middle face,
// lower face, chin) as bands along the face's own vertical axis: each band
// stretches one section and shifts everything below it, fading out past the
// chin. GPU first, CPU twin otherwise; both end in the eye protection.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "portrait_retouching/face_reshaping/face_field.hpp"
#include "portrait_retouching/gpu/compute/ops/face_flow_gpu.hpp"

namespace zv::face_slimming {

struct Band {
  float y_f = 0, y_u = 0, y_l = 0, y_b = 0, delta = 0;
};

// v mapped through one band (unchanged outside it or for a degenerate band).
float band_map(const Band& band, float v);

// Everything the per-pixel pass needs: axis, bands and the region with its
// side fade, in the kernel's parameter block.
struct BandLayout {
  std::vector<Band> bands;
  gpu::ops::BandStretchParams params;
};

// None when no strength reaches 0.001, the axis is shorter than 1 pixel, no
// band qualifies or the region is empty. Strengths are already scaled.
std::optional<BandLayout> band_layout(std::uint32_t width, std::uint32_t height, std::span<const Vec2> landmarks,
                                      float s_philtrum, float s_middle, float s_lower, float s_chin);

// The CPU twin of the band_stretch kernel over the layout's region.
gpu::ops::RegionPlanes band_stretch_planes_cpu(const BandLayout& layout);

std::optional<FaceDisplacementField> band_stretch(std::uint32_t width, std::uint32_t height,
                                                  std::span<const Vec2> landmarks, float s_philtrum, float s_middle,
                                                  float s_lower, float s_chin, const FaceParsingMasks* masks);

}  // namespace zv::face_slimming
