/*
 * Grades a frame of linear RGB on the GPU and hands the result back as a CPU image. The values and
 * the set of steps are worked out and checked first; the steps are then recorded on one PipeFrames
 * object, reading its current frame and writing the spare one, and the frame that is current at
 * the end is read back. grade_colors_gpu sanitizes, takes the fault guard and the context lock,
 * and uploads; grade_resident_frame joins after that point and relies on its caller for the lock.
 * The frame and staging buffers go back to the pool only after a successful read-back.
 */
#include "portrait_retouching/gpu/compute/ops/color_pipe_gpu.hpp"

#include <chrono>
#include <cmath>
#include <utility>

#include "common/log/log.hpp"
#include "portrait_retouching/color_grading/color_grade_gpu_params.hpp"
#include "portrait_retouching/color_grading/color_space.hpp"
#include "portrait_retouching/color_grading/grade_colors.hpp"
#include "portrait_retouching/color_grading/stage_checks.hpp"
#include "portrait_retouching/color_grading/white_balance.hpp"
#include "portrait_retouching/gpu/compute/buffer_pool.hpp"
#include "portrait_retouching/gpu/compute/fault_guard.hpp"
#include "portrait_retouching/gpu/compute/ops/color_pipe_bands.hpp"
#include "portrait_retouching/gpu/compute/ops/color_pipe_steps.hpp"
#include "portrait_retouching/gpu/compute/ops/color_pipe_tone_steps.hpp"
#include "portrait_retouching/gpu/compute/gpu_log.hpp"
#include "portrait_retouching/gpu/compute/readback.hpp"
#include "portrait_retouching/gpu/compute/step_checks.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"
#include "common/log/elapsed.hpp"

namespace zv::gpu::ops {

namespace {

using Clock = std::chrono::steady_clock;


const char* flag(bool on) { return on ? "true" : "false"; }

// Takes (or creates) the two ping-pong frames and the staging buffer,
// records the steps that run, reads back and returns the buffers to the
// pool. A skipped step swaps nothing; with no step the input is read back.
Result<WorkingRgb> run_color_pipe(GpuContext& ctx, const GpuBuffer& input, uint32_t width, uint32_t height,
                                  const PipeSteps& steps) {
  GpuDevice& device = ctx.device;
  const Clock::time_point upload = Clock::now();
  // The product is taken in 64 bits: 65536 x 65536 pixels would wrap to 0 in 32.
  const uint64_t n = uint64_t(width) * height;
  const uint64_t bytes = frame_buffer_bytes(n);
  PooledBuffers pooled = take_pooled_buffers(n);
  // Buffers pooled by an earlier context's device cannot be bound here.
  auto ours = [&](const GpuBuffer& b) { return b.object()->core == device.core(); };
  // At most two pooled frames are kept and a shortfall is made up with new ones, so frames[0] and
  // frames[1] exist below whatever the pool held.
  std::vector<GpuBuffer> frames;
  for (GpuBuffer& b : pooled.frame_buffers)
    if (frames.size() < 2 && ours(b)) frames.push_back(std::move(b));
  pooled.frame_buffers.clear();
  if (pooled.staging && !ours(*pooled.staging)) pooled.staging.reset();
  while (frames.size() < 2) frames.push_back(device.create_buffer(BufferKind::Frame, bytes));
  // PipeFrames points at input instead of copying it, so input must outlive f.
  PipeFrames f(device, input, std::move(frames[0]), std::move(frames[1]), width, height);
  ZV_LOG_INFO(kContextTarget, "[GPU pipe] upload+prep: " + ms_since(upload) + " ms");

  const Clock::time_point encode = Clock::now();
  // The order is part of the result, because a step works on what the step before it left in
  // f.current().
  if (steps.primary) encode_primary(ctx, f, steps);
  if (steps.shadows_highlights.active)
    if (auto sh = encode_shadows_highlights(ctx, f, steps.shadows_highlights); !sh) return sh.error();
  if (steps.tone_curves) encode_tone_curves(ctx, f, steps);
  if (steps.clarity.active) encode_clarity(ctx, f, steps.clarity);
  if (steps.hsl) encode_hsl(ctx, f, steps);

  // False means that a flush between two steps did not complete, so it is reported with the
  // read-back's error code.
  if (!encode_detail_and_lens(ctx, f, steps)) return make_error("GPU readback 失败", "gpu_readback");
  ZV_LOG_INFO(kContextTarget, "[GPU pipe] encode: " + ms_since(encode) +
                                  " ms (SH=" + flag(steps.shadows_highlights.active) +
                                  " clarity=" + flag(steps.clarity.active) + " NR=" +
                                  flag(steps.nr.active) + " CNR=" + flag(steps.cnr.active) +
                                  " sharp=" + flag(steps.sharpen.active) + " grain=" + flag(steps.grain) + ")");

  GpuBuffer staging = pooled.staging ? std::move(*pooled.staging)
                                     : device.create_buffer(BufferKind::Staging, bytes, "pipe_staging");
  ReadbackTimes times;
  // The encoder is moved out here, so nothing may be recorded on f afterwards; only its frames are
  // still taken from it.
  auto result = read_back_working_rgb(device, std::move(f.encoder()), f.current(), bytes, width, height,
                                      ImageEncoding::LinearProPhoto, "pipe_staging", staging, &times);
  if (!result) return result.error();
  ZV_LOG_INFO(kContextTarget, "[GPU pipe] submit: " + std::to_string(times.submit_ms) + " ms | poll: " +
                                  std::to_string(times.poll_ms) + " ms | unpack: " + std::to_string(times.unpack_ms) +
                                  " ms");
  // Earlier error returns skip this, so a failed run stores nothing. The key is the pixel count,
  // not the shape: 64 x 48 and 48 x 64 both use 3072.
  store_pooled_buffers(n, f.take_frames(), std::move(staging));
  return result;
}

// The checks and values of a grading run, before any GPU buffer is written.
Result<PipeSteps> prepare_pipe(const GpuContext& ctx, uint32_t width, uint32_t height,
                               const color_grading::ColorGradeParams& sanitized, const WorkingRgb& stats_source) {
  PipeSteps steps = prepare_pipe_steps(sanitized, width, height);
  // Only kernels of steps that run are looked for, so the steps have to be known first.
  if (const std::string missing = missing_step_pipeline(ctx, steps); !missing.empty())
    return unavailable_error(missing);
  const color_grading::ColorGradeGpuParams gp = color_grading::build_color_grade_gpu_params(stats_source, sanitized);
  if (auto size = check_storage_size(gp.lut.size() * sizeof(float), ctx.max_storage_buffer_binding_size,
                                     "LUT 超过 GPU 存储限制");
      !size)
    return size.error();
  // prepare_pipe_steps does not fill these two. The primary, curve and HSL passes read the block,
  // and the curve pass also uploads the table.
  steps.colour = gp.block;
  steps.curves = gp.lut;
  return steps;
}

}  // namespace

Result<WorkingRgb> grade_resident_frame(GpuContext& ctx, const GpuBuffer& frame, uint32_t width, uint32_t height,
                                        const color_grading::ColorGradeParams& sanitized,
                                        const WorkingRgb& stats_source) {
  auto steps = prepare_pipe(ctx, width, height, sanitized, stats_source);
  if (!steps) return steps.error();
  return run_color_pipe(ctx, frame, width, height, *steps);
}

Result<WorkingRgb> grade_colors_gpu(const WorkingRgb& frame, const color_grading::ColorGradeParams& raw,
                                    GpuBands bands) {
  if (auto shape = check_plane_shape("grade_colors_gpu", frame.data.size(), frame.width, frame.height, 3); !shape)
    return shape.error();
  color_grading::ColorGradeParams params = raw;
  color_grading::sanitize(params);
  return run_gpu_guarded([&]() -> Result<WorkingRgb> {
    // The guard lives until the lambda returns, so upload, encoding and read-back all happen under
    // the lock.
    auto guard = lock_gpu_context();
    if (!guard) return guard.error();
    GpuContext& ctx = guard->context();
    const uint64_t bytes = frame_buffer_bytes(uint64_t(frame.width) * frame.height);
    const bool over = bytes > ctx.max_storage_buffer_binding_size;
    if (over && !bands.over_limit) return make_error("像素缓冲超过 GPU 存储限制", "gpu_size");
    const Clock::time_point start = Clock::now();
    // Prepared from the whole frame even when it is then graded in bands, so values that depend on
    // the size or on image statistics do not change from band to band.
    auto steps = prepare_pipe(ctx, frame.width, frame.height, params, frame);
    if (!steps) return steps.error();
    if (over || bands.max_rows != 0) return run_color_pipe_in_bands(ctx, frame, *steps, bands.max_rows);
    GpuDevice& device = ctx.device;
    // Read back directly when no step runs, so it is a frame buffer.
    GpuBuffer input = device.create_buffer(BufferKind::Frame, bytes);
    device.write_buffer(input, std::span<const float>(frame.data));
    // The shift gives whole mebibytes, rounded down: a 4000 x 3000 frame has 144000000 bytes and
    // is logged as 137MB.
    ZV_LOG_INFO(kContextTarget, "[GPU pipe] 调色前置(建参+上传" + std::to_string(bytes >> 20) +
                                    "MB): " + ms_since(start) + " ms");
    return run_color_pipe(ctx, input, frame.width, frame.height, *steps);
  });
}

}  // namespace zv::gpu::ops
