#pragma once

// The colour pipe over bands of rows, for frames whose whole-frame buffers
// exceed the device's storage-buffer binding limit. Between the steps that
// need the whole frame (the smoothed luminance of shadows/highlights, the
// source rows of the distortion, the largest edge of the defringe) the
// frame is held on the CPU; the steps in between run band by band, each
// band reading as many rows around its own as their neighbourhoods add up
// to. Every pixel comes out as the whole-frame pipe makes it.

#include <cstdint>

#include "common/image/working_rgb.hpp"
#include "common/result.hpp"
#include "portrait_retouching/gpu/compute/ops/color_pipe_steps.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::gpu::ops {

// Runs `steps` on `frame` (the caller holds the context lock in the fault
// guard and has prepared the steps for the whole frame). Bands hold at most
// as many rows as fit in the binding limit, and write at most `max_rows`
// rows each when that is not 0. Errors: "像素缓冲超过 GPU 存储限制" when
// not even one row with its neighbourhood fits, the read-back errors.
Result<WorkingRgb> run_color_pipe_in_bands(GpuContext& ctx, const WorkingRgb& frame, const PipeSteps& steps,
                                           uint32_t max_rows);

// The rows of the frame a band of the distortion reads
// (color_grading::distortion_source_rows).
using SourceRows = color_grading::RowSpan;

}  // namespace zv::gpu::ops
