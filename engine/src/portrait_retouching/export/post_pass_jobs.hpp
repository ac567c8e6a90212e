#pragma once

// What the export chain's teeth and eye passes upload: each mask cut to the
// rectangle its pass works on, so an export of a group photo holds a few
// small boxes per face instead of image-size masks per eye.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "bridge/face_parsing_data.hpp"
#include "common/image/working_rgb.hpp"
#include "portrait_retouching/face_inference/eye_segmentation.hpp"
#include "portrait_retouching/gpu/compute/ops/roi_post_pass.hpp"
#include "portrait_retouching/preview/preview_session.hpp"

namespace zv::retouch_export {

// The teeth mask's values inside its core box, row by row.
struct TeethJob {
  std::vector<float> mask;
  gpu::ops::RoiPostParams roi;
};

// None when the strength is not above 0, there are no faces, no teeth, or
// the mask blur failed (that only costs the GPU teeth pass).
std::optional<TeethJob> teeth_job(std::span<const bridge::FaceDetection> faces, const WorkingRgb& image,
                                  float strength);

// One open eye to brighten with strength (brightening × openness). The
// rectangle is the face's box cut to where the eye's masks are non-zero:
// outside them the passes change nothing.
struct EyeJob {
  const eye_segmentation::EyeMasks* eye = nullptr;
  gpu::ops::RoiPostParams roi;
  float strength = 0;
};
std::vector<EyeJob> eye_jobs(const retouch_preview::RetouchState& state, float brightening, uint32_t width,
                             uint32_t height);

// The job's three masks cut to its rectangle.
struct EyeRoiMasks {
  std::vector<float> white, iris, opening;
};
EyeRoiMasks eye_roi_masks(const EyeJob& job);

}  // namespace zv::retouch_export
