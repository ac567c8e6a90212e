#pragma once

// The colour pipe on the GPU: uploads a frame of linear ProPhoto RGB with
// its colour block and curve tables, runs the grading steps and reads the
// result back. A step whose values are neutral is skipped exactly as the
// CPU pipeline skips it, so a neutral panel returns the input unchanged and
// values above 1 keep their headroom. It runs the lens distortion and
// vignette so far; frames whose values need any other stage are refused.

#include <string>
#include <vector>

#include "common/image/working_rgb.hpp"
#include "common/result.hpp"
#include "portrait_retouching/color_grading/color_grade_params.hpp"

namespace zv::gpu::ops {

// Names of the grading stages these values make run that the GPU pipe
// cannot run yet; the pipe refuses such a frame before any GPU work.
std::vector<std::string> stages_not_on_gpu(const color_grading::ColorGradeParams& sanitized);

// Grades `frame` with `params` (sanitized here on a copy) on the GPU, under
// the fault guard and the context lock. Errors, all before GPU work unless
// said: a shape error (zero pixels, or data not width × height × 3),
// "GPU 调色步骤尚未实现: <stages>", "获取 GPU 上下文锁失败", "GPU 未初始化",
// "像素缓冲超过 GPU 存储限制" (12 bytes a pixel; equal passes),
// "LUT 超过 GPU 存储限制"; during the work the read-back errors and
// "GPU panic: …". The caller runs the CPU pipeline on any error.
Result<WorkingRgb> grade_colors_gpu(const WorkingRgb& frame, const color_grading::ColorGradeParams& params);

}  // namespace zv::gpu::ops
