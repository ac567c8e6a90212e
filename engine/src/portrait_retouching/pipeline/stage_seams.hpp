#pragma once

// One function per pipeline segment, each taking the session's state (whose
// caches the stage may read and update), its input image and the clamped
// values, and returning a new image. Stage A starts from the state's base;
// grading needs no state.
//
// Stage A, the warp stage and the skin stage are not part of this build:
// each passes its input through unchanged and logs one line saying so, so
// a render shows which segments ran and which are still seams.

#include "common/image/working_rgb.hpp"
#include "common/result.hpp"
#include "portrait_retouching/preview/preview_session.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::pipeline {

inline constexpr const char* kPipelineTarget = "zorvik_ai_native::portrait_retouching::orchestration::pipeline::executor";

Result<WorkingRgb> run_stage_a(retouch_preview::RetouchState& state, const bridge::PortraitRetouchParams& params);
Result<WorkingRgb> run_warp_stage(retouch_preview::RetouchState& state, WorkingRgb image,
                                  const bridge::PortraitRetouchParams& params);
Result<WorkingRgb> run_skin_stage(retouch_preview::RetouchState& state, WorkingRgb image,
                                  const bridge::PortraitRetouchParams& params);
// GPU colour pipe first, the CPU pipeline when that fails.
Result<WorkingRgb> run_color_stage(const WorkingRgb& image, const bridge::PortraitRetouchParams& params);

}  // namespace zv::pipeline
