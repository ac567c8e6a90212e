#include "portrait_retouching/export/export_gpu_chain.hpp"

#include <chrono>
#include <span>

#include "common/log/log.hpp"
#include "portrait_retouching/color_grading/grade_colors.hpp"
#include "portrait_retouching/export/export_stages.hpp"
#include "portrait_retouching/gpu/compute/buffer_pool.hpp"
#include "portrait_retouching/gpu/compute/fault_guard.hpp"
#include "portrait_retouching/gpu/compute/ops/color_pipe_gpu.hpp"
#include "portrait_retouching/gpu/compute/step_checks.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"

namespace zv::retouch_export {

namespace {

using Clock = std::chrono::steady_clock;

std::string ms_since(Clock::time_point t) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

bool teeth_or_eyes(const bridge::PortraitRetouchParams& p) {
  return p.teethWhiteningDegree > 0 || p.eyeBrighteningDegree > 0;
}

// Upload once, grade on the resident buffer, read back once; the context
// lock is held from the upload to the read-back.
Result<WorkingRgb> resident_attempt(const WorkingRgb& image, const color_grading::ColorGradeParams& sanitized) {
  return gpu::ops::run_gpu_guarded([&]() -> Result<WorkingRgb> {
    const Clock::time_point t1 = Clock::now();
    auto guard = gpu::lock_gpu_context();
    if (!guard) return guard.error();
    gpu::GpuContext& ctx = guard->context();
    const uint64_t bytes = gpu::frame_buffer_bytes(uint64_t(image.width) * image.height);
    if (auto size = gpu::check_storage_size(bytes, ctx.max_storage_buffer_binding_size, "像素缓冲超过 GPU 存储限制");
        !size)
      return size.error();
    const Clock::time_point t2 = Clock::now();
    gpu::GpuBuffer resident = ctx.device.create_buffer(gpu::BufferKind::Frame, bytes, "export_resident");
    ctx.device.write_buffer(resident, std::span<const float>(image.data));
    ZV_LOG_INFO(kGpuOpsTarget, "[export] 上传驻留缓冲 GPU: " + ms_since(t2) + " ms");
    const Clock::time_point t4 = Clock::now();
    auto graded = gpu::ops::grade_resident_frame(ctx, resident, image.width, image.height, sanitized, image);
    if (!graded) return graded.error();
    ZV_LOG_INFO(kGpuOpsTarget, "[export] color on GPU buf: " + ms_since(t4) + " ms | 驻留链总计: " + ms_since(t1) + " ms");
    return graded;
  });
}

}  // namespace

std::string resident_chain_skip_reason(const bridge::PortraitRetouchParams& p) {
  if (!gpu::gpu_available()) return "GPU 不可用";
  const bool stage_b = params::stage_b_has_work(p);
  if (stage_b && params::skin_preset_on(p)) return "预设肤色";
  if (stage_b && teeth_or_eyes(p) && !gpu::export_chain_available()) return "teeth_eyes GPU 不可用";
  if (!stage_b) return "无 stage_b 肤色参数";
  return {};
}

namespace {

Result<WorkingRgb> grade_on_cpu(ExportState& state, const WorkingRgb& image,
                                const color_grading::ColorGradeParams& colour) {
  release_inference_caches(state);
  state.record(kStageColor, StageOutcome::Ran);
  return color_grading::grade_colors_cpu(image, colour);
}

}  // namespace

Result<WorkingRgb> run_export_cpu_chain(ExportState& state, WorkingRgb image,
                                        const color_grading::ColorGradeParams& colour) {
  record_skin_stage_seams(state);
  return grade_on_cpu(state, image, colour);
}

Result<WorkingRgb> run_export_gpu_chain(ExportState& state, WorkingRgb image,
                                        const color_grading::ColorGradeParams& colour) {
  // Clarity, the masks, stage B, teeth and eyes are not built yet on either
  // path; the seams are recorded once for both.
  record_skin_stage_seams(state);
  color_grading::ColorGradeParams sanitized = colour;
  color_grading::sanitize(sanitized);
  auto graded = resident_attempt(image, sanitized);
  if (graded) {
    state.record(kStageGpuChain, StageOutcome::Ran);
    state.record(kStageColor, StageOutcome::Ran);
    release_inference_caches(state);
    return graded;
  }
  ZV_LOG_WARN(kExecutorTarget, "[export] GPU 驻留链失败，回退 CPU 磨皮+牙齿+亮眼+调色: " + graded.message());
  state.record(kStageGpuChain, StageOutcome::PassedThrough);
  return grade_on_cpu(state, image, colour);
}

}  // namespace zv::retouch_export
