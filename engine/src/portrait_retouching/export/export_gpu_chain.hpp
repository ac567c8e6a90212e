#pragma once

// The export's GPU resident chain: everything after the warp stage on one
// GPU buffer — stage B, the conversion to the working space, teeth
// whitening, eye brightening and the colour grading — uploaded once and
// read back once, falling back to the CPU when any GPU step fails.

#include <string>

#include "common/image/working_rgb.hpp"
#include "common/result.hpp"
#include "portrait_retouching/color_grading/color_grade_params.hpp"
#include "portrait_retouching/export/export_state.hpp"

namespace zv::retouch_export {

inline constexpr const char* kGpuOpsTarget = "zorvik_ai_native::portrait_retouching::gpu::compute::ops";

// Empty when the chain runs for these (sanitized) values; otherwise the
// reason, tested in this order: "GPU 不可用"; with stage B work, "预设肤色"
// or "teeth_eyes GPU 不可用"; "无 stage_b 肤色参数".
std::string resident_chain_skip_reason(const bridge::PortraitRetouchParams& sanitized);

// The chain on `image` (the warp output). Clarity and the masks run on the
// CPU first; their errors ("无 skin_mask", ...) end the export. A GPU
// failure (lock, no context, "GPU 驻留链不可用", "teeth_eyes 不可用", a
// storage limit, a grading step the GPU cannot run, read-back) logs the Warn
// "[export] GPU 驻留链失败，回退 CPU 磨皮+牙齿+亮眼+调色: <error>" and runs
// run_export_cpu_chain on the image as it was before stage B. Releases the
// state's caches.
Result<WorkingRgb> run_export_gpu_chain(ExportState& state, WorkingRgb image,
                                        const color_grading::ColorGradeParams& colour);

// The CPU twin of the chain after clarity: stage B, teeth, eyes, cache
// release, then the CPU colour grading.
Result<WorkingRgb> run_export_cpu_chain(ExportState& state, WorkingRgb image,
                                        const color_grading::ColorGradeParams& colour);

}  // namespace zv::retouch_export
