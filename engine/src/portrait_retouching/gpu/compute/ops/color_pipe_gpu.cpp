#include "portrait_retouching/gpu/compute/ops/color_pipe_gpu.hpp"

#include <chrono>
#include <cmath>
#include <utility>

#include "common/log/log.hpp"
#include "portrait_retouching/color_grading/color_grade_gpu_params.hpp"
#include "portrait_retouching/color_grading/grade_colors.hpp"
#include "portrait_retouching/color_grading/lens.hpp"
#include "portrait_retouching/gpu/compute/buffer_pool.hpp"
#include "portrait_retouching/gpu/compute/fault_guard.hpp"
#include "portrait_retouching/gpu/compute/gpu_log.hpp"
#include "portrait_retouching/gpu/compute/readback.hpp"
#include "portrait_retouching/gpu/compute/step_checks.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::gpu::ops {

namespace {

using color_grading::Stage;
using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

constexpr Stage kStages[] = {Stage::kCalibration, Stage::kWhiteBalance, Stage::kTone,
                             Stage::kHsl,         Stage::kColorEditor,  Stage::kGradingWheels,
                             Stage::kDetail,      Stage::kGrain,        Stage::kLens};

struct LensSteps {
  color_grading::DistortionPrepared distortion;
  bool vignette = false;
  float vignette_amount = 0, vignette_midpoint = 0;
};

LensSteps lens_steps(const color_grading::ColorGradeParams& p, uint32_t width, uint32_t height) {
  LensSteps s;
  if (!color_grading::stage_runs(Stage::kLens, p)) return s;
  s.distortion = color_grading::prepare_distortion(p.lens_distortion, p.lens_constrain_crop != 0, width, height);
  s.vignette = std::fabs(p.lens_vignette) > 1e-5f;
  s.vignette_amount = p.lens_vignette;
  s.vignette_midpoint = p.lens_vignette_midpoint;
  return s;
}

struct DistortionBlock {  // "dist_u", std140
  uint32_t width, height, _pad0 = 0, _pad1 = 0;
  float cx, cy, diag, k, zoom, _pad2 = 0, _pad3 = 0, _pad4 = 0;
};
static_assert(sizeof(DistortionBlock) == 48 && offsetof(DistortionBlock, cx) == 16 &&
              offsetof(DistortionBlock, zoom) == 32);

struct VignetteBlock {  // "vig_u", std140
  uint32_t width, height;
  float amount, midpoint;
};
static_assert(sizeof(VignetteBlock) == 16);

// Takes (or creates) the two ping-pong frames and the staging buffer,
// records the steps that run, reads back and returns the buffers to the
// pool. A skipped step swaps nothing; with no step the input is read back.
Result<WorkingRgb> run_color_pipe(GpuContext& ctx, const GpuBuffer& input, uint32_t width, uint32_t height,
                                  const LensSteps& lens) {
  GpuDevice& device = ctx.device;
  const Clock::time_point upload = Clock::now();
  const uint64_t n = uint64_t(width) * height;
  const uint64_t bytes = frame_buffer_bytes(n);
  PooledBuffers pooled = take_pooled_buffers(n);
  std::vector<GpuBuffer> frames;
  for (GpuBuffer& b : pooled.frame_buffers)
    if (frames.size() < 2) frames.push_back(std::move(b));
  pooled.frame_buffers.clear();
  while (frames.size() < 2) frames.push_back(device.create_buffer(BufferKind::Frame, bytes));
  CommandEncoder encoder = device.create_encoder();
  ZV_LOG_INFO(kContextTarget, "[GPU pipe] upload+prep: " + std::to_string(ms_since(upload)) + " ms");

  const Clock::time_point encode = Clock::now();
  const GpuBuffer* current = &input;
  size_t next = 0;
  std::vector<GpuBuffer> blocks;
  auto dispatch = [&](const KernelPipeline& kernel, const void* block, uint64_t block_bytes, std::string_view label) {
    blocks.push_back(device.create_buffer(BufferKind::Params, block_bytes, label));
    device.write_buffer(blocks.back(), block, block_bytes);
    const GpuBuffer& spare = frames[next];
    encoder.dispatch(kernel, device.create_bind_group(kernel, {*current, spare, blocks.back()}),
                     *dispatch_geometry(n));
    current = &spare;
    next ^= 1;
  };
  if (lens.distortion.active) {
    const color_grading::DistortionPrepared& d = lens.distortion;
    const DistortionBlock block{width, height, 0, 0, d.cx, d.cy, d.diag, d.k, d.zoom};
    dispatch(*ctx.distortion, &block, sizeof block, "dist_u");
  }
  if (lens.vignette) {
    const VignetteBlock block{width, height, lens.vignette_amount, lens.vignette_midpoint};
    dispatch(*ctx.vignette, &block, sizeof block, "vig_u");
  }
  ZV_LOG_INFO(kContextTarget, "[GPU pipe] encode: " + std::to_string(ms_since(encode)) +
                                  " ms (SH=false clarity=false NR=false CNR=false sharp=false grain=false)");

  const Clock::time_point readback = Clock::now();
  GpuBuffer staging = pooled.staging ? std::move(*pooled.staging)
                                     : device.create_buffer(BufferKind::Staging, bytes, "pipe_staging");
  auto result = read_back_working_rgb(device, std::move(encoder), *current, bytes, width, height,
                                      ImageEncoding::LinearProPhoto, "pipe_staging", staging);
  if (!result) return result.error();
  ZV_LOG_INFO(kContextTarget, "[GPU pipe] readback: " + std::to_string(ms_since(readback)) + " ms");
  store_pooled_buffers(n, std::move(frames), std::move(staging));
  return result;
}

}  // namespace

std::vector<std::string> stages_not_on_gpu(const color_grading::ColorGradeParams& sanitized) {
  std::vector<std::string> names;
  for (Stage stage : kStages)
    if (color_grading::stage_runs(stage, sanitized) &&
        !(stage == Stage::kLens && !color_grading::prepare_defringe(sanitized.lens_defringe_purple,
                                                                     sanitized.lens_defringe_green)
                                        .active))
      names.emplace_back(color_grading::stage_name(stage));
  return names;
}

namespace {

Status refuse_stages_not_on_gpu(const color_grading::ColorGradeParams& sanitized) {
  const std::vector<std::string> missing = stages_not_on_gpu(sanitized);
  if (missing.empty()) return ok_status();
  std::string list;
  for (const std::string& name : missing) list += (list.empty() ? "" : ", ") + name;
  return make_error("GPU 调色步骤尚未实现: " + list, "gpu_kernel_unavailable");
}

// The checks and values of a grading run, before any GPU buffer is written.
Result<LensSteps> prepare_pipe(const GpuContext& ctx, uint32_t width, uint32_t height,
                               const color_grading::ColorGradeParams& sanitized, const WorkingRgb& stats_source) {
  const LensSteps lens = lens_steps(sanitized, width, height);
  if (lens.distortion.active && !ctx.distortion) return unavailable_error("distortion");
  if (lens.vignette && !ctx.vignette) return unavailable_error("vignette");
  const color_grading::ColorGradeGpuParams gp = color_grading::build_color_grade_gpu_params(stats_source, sanitized);
  if (auto size = check_storage_size(gp.lut.size() * sizeof(float), ctx.max_storage_buffer_binding_size,
                                     "LUT 超过 GPU 存储限制");
      !size)
    return size.error();
  return lens;
}

}  // namespace

Result<WorkingRgb> grade_resident_frame(GpuContext& ctx, const GpuBuffer& frame, uint32_t width, uint32_t height,
                                        const color_grading::ColorGradeParams& sanitized,
                                        const WorkingRgb& stats_source) {
  if (auto refused = refuse_stages_not_on_gpu(sanitized); !refused) return refused.error();
  auto lens = prepare_pipe(ctx, width, height, sanitized, stats_source);
  if (!lens) return lens.error();
  return run_color_pipe(ctx, frame, width, height, *lens);
}

Result<WorkingRgb> grade_colors_gpu(const WorkingRgb& frame, const color_grading::ColorGradeParams& raw) {
  if (auto shape = check_plane_shape("grade_colors_gpu", frame.data.size(), frame.width, frame.height, 3); !shape)
    return shape.error();
  color_grading::ColorGradeParams params = raw;
  color_grading::sanitize(params);
  if (auto refused = refuse_stages_not_on_gpu(params); !refused) return refused.error();
  return run_gpu_guarded([&]() -> Result<WorkingRgb> {
    auto guard = lock_gpu_context();
    if (!guard) return guard.error();
    GpuContext& ctx = guard->context();
    const uint64_t bytes = frame_buffer_bytes(uint64_t(frame.width) * frame.height);
    if (auto size = check_storage_size(bytes, ctx.max_storage_buffer_binding_size, "像素缓冲超过 GPU 存储限制");
        !size)
      return size.error();
    const Clock::time_point start = Clock::now();
    auto lens = prepare_pipe(ctx, frame.width, frame.height, params, frame);
    if (!lens) return lens.error();
    GpuDevice& device = ctx.device;
    // Read back directly when no step runs, so it is a frame buffer.
    GpuBuffer input = device.create_buffer(BufferKind::Frame, bytes);
    device.write_buffer(input, std::span<const float>(frame.data));
    ZV_LOG_INFO(kContextTarget, "[GPU pipe] 调色前置(建参+上传" + std::to_string(bytes >> 20) +
                                    "MB): " + std::to_string(ms_since(start)) + " ms");
    return run_color_pipe(ctx, input, frame.width, frame.height, *lens);
  });
}

}  // namespace zv::gpu::ops
