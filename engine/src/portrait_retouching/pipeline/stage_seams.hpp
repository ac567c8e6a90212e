#pragma once

// One function per pipeline segment, each taking the session's state (whose
// caches the stage may read and update), its input image and the clamped
// values, and returning a new image. Stage A starts from the state's base;
// grading needs no state.
//
// Stage A lives in stage_a.cpp and the skin stage in skin_stage.cpp; the
// warp stage (warp/warp_stage) also leaves the reshaping its fields made in
// the state, so the skin masks follow the new outlines.

#include <vector>

#include "common/image/working_rgb.hpp"
#include "common/result.hpp"
#include "portrait_retouching/preview/preview_session.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::pipeline {

inline constexpr const char* kPipelineTarget = "zorvik_ai_native::portrait_retouching::orchestration::pipeline::executor";

// In export mode the state's base is moved out, leaving a 1 × 1 black image.
Result<WorkingRgb> run_stage_a(retouch_preview::RetouchState& state, const bridge::PortraitRetouchParams& params);

// A finished face crop of stage A and where it goes in the image.
struct FacePatch {
  WorkingRgb pixels;
  uint32_t top = 0, left = 0;
};
// Stage A of an export that never holds its image: only for values without
// body steps, where stage A is the photo with each face's finished crop
// pasted over it, in this order. Builds every face's record from the
// state's 8-bit source and leaves the source in the state.
Result<std::vector<FacePatch>> run_stage_a_face_patches(retouch_preview::RetouchState& state,
                                                        const bridge::PortraitRetouchParams& params);
// Pastes a patch over rows first … of `band` (which starts at that row of
// the image), clipped to the band and the image, as stage A pastes it.
void paste_face_patch(WorkingRgb& band, uint32_t first, const FacePatch& patch);
Result<WorkingRgb> run_warp_stage(retouch_preview::RetouchState& state, WorkingRgb image,
                                  const bridge::PortraitRetouchParams& params);
struct BandWarpChain;
// The warp stage in its banded form, built from the state as run_warp_stage
// builds its record; the fields move from the state's cache into it.
Result<BandWarpChain> plan_band_warp(retouch_preview::RetouchState& state, uint32_t width, uint32_t height,
                                     const bridge::PortraitRetouchParams& params);
Result<WorkingRgb> run_skin_stage(retouch_preview::RetouchState& state, WorkingRgb image,
                                  const bridge::PortraitRetouchParams& params);
// GPU colour pipe first, the CPU pipeline when that fails; the CPU pipeline
// may write into `spare`, such as the previous colour output.
Result<WorkingRgb> run_color_stage(const WorkingRgb& image, const bridge::PortraitRetouchParams& params,
                                   std::vector<float> spare = {});

}  // namespace zv::pipeline
