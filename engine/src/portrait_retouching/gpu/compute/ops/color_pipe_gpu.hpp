#pragma once

// The colour pipe on the GPU: uploads a frame of linear ProPhoto RGB with
// its colour block and curve tables, runs the grading steps and reads the
// result back. A step whose values are neutral is skipped exactly as the
// CPU pipeline skips it, so a neutral panel returns the input unchanged and
// values above 1 keep their headroom.

#include <string>
#include <vector>

#include "common/image/working_rgb.hpp"
#include "common/result.hpp"
#include "portrait_retouching/color_grading/color_grade_params.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::gpu::ops {

// Grades `frame` with `params` (sanitized here on a copy) on the GPU, under
// the fault guard and the context lock. Errors, all before GPU work unless
// said: a shape error (zero pixels, or data not width × height × 3),
// "获取 GPU 上下文锁失败", "GPU 未初始化",
// "像素缓冲超过 GPU 存储限制" (12 bytes a pixel; equal passes),
// "LUT 超过 GPU 存储限制"; during the work the read-back errors and
// "GPU panic: …". The caller runs the CPU pipeline on any error.
// With `bands.over_limit` a frame above the limit is graded in bands of
// rows instead (color_pipe_bands.hpp), to the same values.
struct GpuBands {
  bool over_limit = false;
  // Test seam: bands of at most this many rows even for a frame that fits.
  uint32_t max_rows = 0;
};
Result<WorkingRgb> grade_colors_gpu(const WorkingRgb& frame, const color_grading::ColorGradeParams& params,
                                    GpuBands bands = {});

// The same grading on a frame already on the GPU (linear ProPhoto, 12 bytes
// a pixel, a Frame buffer), read back once. The caller holds the context
// lock inside the fault guard and has checked the frame against the storage
// limit; `sanitized` are sanitized values; image statistics the values need
// (the dehaze estimate) come from `stats_source`, the CPU image of the same
// size. Errors as grade_colors_gpu's after its lock.
Result<WorkingRgb> grade_resident_frame(GpuContext& ctx, const GpuBuffer& frame, uint32_t width, uint32_t height,
                                        const color_grading::ColorGradeParams& sanitized,
                                        const WorkingRgb& stats_source);

}  // namespace zv::gpu::ops
