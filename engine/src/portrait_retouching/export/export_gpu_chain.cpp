/*
 * Carries an export through skin tone, teeth, eyes and colour grading, either on one GPU buffer
 * that stays on the device between passes or on the CPU. The GPU entry first applies clarity and
 * prepares the masks, the teeth and eye jobs and the sanitized grading; resident_attempt then runs
 * the passes under one context lock. If that attempt fails, the image still held by the entry goes
 * through the CPU chain, while an error during preparation is returned without a fallback. The
 * skip reason is a separate question for the caller, which neither chain asks itself.
 */
#include "portrait_retouching/export/export_gpu_chain.hpp"

#include <chrono>
#include <span>
#include <vector>

#include "common/log/log.hpp"
#include "portrait_retouching/color_grading/grade_colors.hpp"
#include "portrait_retouching/export/export_stages.hpp"
#include "portrait_retouching/export/post_pass_jobs.hpp"
#include "portrait_retouching/face_inference/eye_brightening.hpp"
#include "portrait_retouching/gpu/compute/buffer_pool.hpp"
#include "portrait_retouching/gpu/compute/fault_guard.hpp"
#include "portrait_retouching/gpu/compute/ops/color_pipe_gpu.hpp"
#include "portrait_retouching/gpu/compute/ops/roi_post_pass.hpp"
#include "portrait_retouching/gpu/compute/ops/srgb01_to_prophoto_gpu.hpp"
#include "portrait_retouching/gpu/compute/ops/stage_b_gpu.hpp"
#include "portrait_retouching/gpu/compute/step_checks.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"
#include "portrait_retouching/pipeline/skin_masks.hpp"
#include "portrait_retouching/pipeline/skin_stage.hpp"
#include "portrait_retouching/skin/luma_unsharp.hpp"
#include "portrait_retouching/skin/teeth_whitening.hpp"
#include "common/log/elapsed.hpp"

namespace zv::retouch_export {

namespace {

using Clock = std::chrono::steady_clock;
using Params = bridge::PortraitRetouchParams;


bool teeth_or_eyes(const Params& p) { return p.teethWhiteningDegree > 0 || p.eyeBrighteningDegree > 0; }

// The size is in bytes, 4 for each float.
gpu::GpuBuffer upload_mask(gpu::GpuDevice& device, const std::vector<float>& values, const std::string& label) {
  gpu::GpuBuffer buffer = device.create_buffer(gpu::BufferKind::Input, values.size() * 4, label);
  device.write_buffer(buffer, std::span<const float>(values));
  return buffer;
}

// Teeth and eye passes on the resident buffer: one encoder, one submit.
// Every mask is its pass's rectangle only, and one sharpen frame serves
// every eye, so the buffers kept until the submit stay near the faces' size.
Status teeth_and_eyes(gpu::GpuContext& ctx, const gpu::GpuBuffer& resident, uint32_t w, uint32_t h,
                      const std::optional<TeethJob>& teeth, const std::vector<EyeJob>& eyes) {
  // Comes before the pipeline check, so missing teeth and eye pipelines are an error only when
  // there is work for them.
  if (!teeth && eyes.empty()) return ok_status();
  if (!ctx.teeth_eyes) return gpu::unavailable_error("teeth_eyes");
  const Clock::time_point t3 = Clock::now();
  gpu::GpuDevice& device = ctx.device;
  const uint32_t groups = gpu::ops::roi_post_workgroups(w, h);
  gpu::CommandEncoder encoder = device.create_encoder();
  // Owns the masks and the buffers the passes return, because the recorded commands use them until
  // the submit. An early error return leaves without submitting the encoder.
  std::vector<gpu::GpuBuffer> keep;
  if (teeth) {
    keep.push_back(upload_mask(device, teeth->mask, "teeth_m"));
    // The mask just uploaded is the last entry of keep, so nothing may be pushed between the
    // upload and this call.
    auto pass = gpu::ops::encode_roi_pass(device, encoder, ctx.teeth_eyes->teeth_whiten_pp, resident, keep.back(),
                                          teeth->roi, groups);
    if (!pass) return pass.error();
    keep.push_back(std::move(*pass));
  }
  std::optional<gpu::GpuBuffer> scratch;
  for (std::size_t j = 0; j < eyes.size(); ++j) {
    const std::string id = std::to_string(j);
    gpu::ops::EyeMaskBuffers masks;
    {
      // The inner block frees the host copies of this eye's masks right after their upload, so
      // they do not pile up over many eyes.
      const EyeRoiMasks values = eye_roi_masks(eyes[j]);
      masks = {upload_mask(device, values.white, "ew_m_" + id), upload_mask(device, values.iris, "ei_m_" + id),
               upload_mask(device, values.opening, "es_m_" + id)};
    }
    // Made at the first eye and reused by the rest, so a photo with teeth work alone does not pay
    // for a full frame. The product is widened to 64 bits first: 20000 × 20000 pixels at 12 bytes
    // need 4,800,000,000 bytes, more than 32 bits can hold.
    if (!scratch) scratch = device.create_buffer(gpu::BufferKind::Output, uint64_t(w) * h * 12, "es_tmp");
    auto passes = gpu::ops::encode_eye_passes(device, encoder, *ctx.teeth_eyes, resident, masks, *scratch,
                                              eyes[j].roi, eyes[j].strength);
    if (!passes) return passes.error();
    for (gpu::GpuBuffer& b : *passes) keep.push_back(std::move(b));
    keep.insert(keep.end(), {masks.white, masks.iris, masks.opening});
  }
  if (scratch) keep.push_back(*scratch);
  device.submit(std::move(encoder));
  ZV_LOG_INFO(kGpuOpsTarget, "[export] teeth/eyes GPU: " + ms_since(t3) + " ms");
  return ok_status();
}

// Steps 6 to 8 under one context lock: stage B, the working-space
// conversion, teeth and eyes, then grading and the single read-back.
Result<WorkingRgb> resident_attempt(const WorkingRgb& image, const pipeline::StageBMasks& masks, const Params& p,
                                    const std::optional<TeethJob>& teeth, const std::vector<EyeJob>& eyes,
                                    const color_grading::ColorGradeParams& sanitized) {
  return gpu::ops::run_gpu_guarded([&]() -> Result<WorkingRgb> {
    // Taken before the lock, so the logged total includes the wait for the context.
    const Clock::time_point t1 = Clock::now();
    auto guard = gpu::lock_gpu_context();
    if (!guard) return guard.error();
    gpu::GpuContext& ctx = guard->context();
    // Asked before stage B starts, because the conversion after it cannot run without this
    // pipeline.
    if (!ctx.srgb01_pp) return make_error("GPU 驻留链不可用");
    auto out = gpu::ops::stage_b_gpu(ctx, image, masks.skin, masks.body, p.skinBrightnessDegree,
                                     p.skinWhiteningDegree, p.skinTemperature, p.skinTint, masks.unify);
    if (!out) return out.error();
    const Clock::time_point t2 = Clock::now();
    auto resident = gpu::ops::srgb01_to_prophoto_gpu(ctx, out->buffer, image.width, image.height);
    if (!resident) return resident.error();
    ZV_LOG_INFO(kGpuOpsTarget, "[export] stage_b+srgb01→pp GPU: " + ms_since(t2) + " ms");
    // Returns a status and no new buffer: the passes change the resident buffer in place, and
    // grading below reads that same buffer.
    if (auto s = teeth_and_eyes(ctx, *resident, image.width, image.height, teeth, eyes); !s) return s.error();
    const Clock::time_point t4 = Clock::now();
    auto graded = gpu::ops::grade_resident_frame(ctx, *resident, image.width, image.height, sanitized, image);
    if (!graded) return graded.error();
    ZV_LOG_INFO(kGpuOpsTarget, "[export] color on GPU buf: " + ms_since(t4) + " ms | 驻留链总计: " + ms_since(t1) + " ms");
    return graded;
  });
}

// Hands the image back untouched, without building a mask, when the amount is 0.00001 or less; the
// negated test also catches NaN.
Result<WorkingRgb> clarity(ExportState& state, WorkingRgb image) {
  const float amount = state.params.skinClarityDegree;
  if (!(amount > 0.00001f)) return image;
  auto mask = pipeline::warped_skin_mask(state.retouch, image.width, image.height);
  if (!mask) return mask.error();
  return luma_unsharp::sharpen_luma_in_mask(image, *mask, amount);
}

}  // namespace

// Gives the first reason that applies, with the GPU itself asked first. The preset and the teeth
// and eye pipelines matter only when stage B has work: teeth whitening alone ends at the last
// reason, whatever pipelines exist.
std::string resident_chain_skip_reason(const Params& p) {
  if (!gpu::gpu_available()) return "GPU 不可用";
  const bool stage_b = params::stage_b_has_work(p);
  if (stage_b && params::skin_preset_on(p)) return "预设肤色";
  if (stage_b && teeth_or_eyes(p) && !gpu::export_chain_available()) return "teeth_eyes GPU 不可用";
  if (!stage_b) return "无 stage_b 肤色参数";
  return {};
}

// Keeps the order of the GPU chain: stage B, teeth, eyes, then colour. It is also the fallback of
// run_export_gpu_chain, so it records the skin and colour stages and releases the caches itself.
Result<WorkingRgb> run_export_cpu_chain(ExportState& state, WorkingRgb image,
                                        const color_grading::ColorGradeParams& colour) {
  const Params& p = state.params;
  auto img = pipeline::stage_b_cpu(state.retouch, image, p);
  if (!img) return img.error();
  if (p.teethWhiteningDegree > 0) {
    img = teeth_adjustment::whiten_teeth_cpu(state.retouch.inference.faces, std::move(*img), p.teethWhiteningDegree);
    if (!img) return img.error();
  }
  if (p.eyeBrighteningDegree > 0) img = pipeline::brighten_state_eyes(state.retouch, std::move(*img), p.eyeBrighteningDegree);
  record_skin_stages(state);
  // Must stay after the teeth and eye steps, which read state.retouch; grading needs only the
  // image and the colour settings.
  release_inference_caches(state);
  state.record(kStageColor, StageOutcome::Ran);
  return color_grading::grade_colors_cpu(*img, colour);
}

Result<WorkingRgb> run_export_gpu_chain(ExportState& state, WorkingRgb image,
                                        const color_grading::ColorGradeParams& colour) {
  // Clarity runs first, so the stage B masks and the teeth job are built from the sharpened image,
  // and the fallback starts from it too.
  auto clear = clarity(state, std::move(image));
  if (!clear) return clear.error();
  image = std::move(*clear);
  auto skin = pipeline::warped_skin_mask(state.retouch, image.width, image.height);
  if (!skin) return skin.error();
  // The attempt takes its width and height from the image alone, so a mask of another shape is
  // refused here.
  if (skin->rows != image.height || skin->cols != image.width) return make_error("skin_mask 非连续");
  auto masks = pipeline::stage_b_masks(state.retouch, image, std::move(*skin), state.params.skinToneUnifyBodyDegree);
  if (!masks) return masks.error();
  // The jobs are worked out before resident_attempt takes the context lock, from faces and state
  // that the cache release further down may drop.
  const std::optional<TeethJob> teeth =
      teeth_job(state.retouch.inference.faces, image, state.params.teethWhiteningDegree);
  const std::vector<EyeJob> eyes =
      eye_jobs(state.retouch, state.params.eyeBrighteningDegree, image.width, image.height);
  // A copy is sanitized, so the fallback still gets the caller's own settings.
  color_grading::ColorGradeParams sanitized = colour;
  color_grading::sanitize(sanitized);
  // The image goes in by const reference and is not moved, which keeps it whole for the fallback.
  auto graded = resident_attempt(image, *masks, state.params, teeth, eyes, sanitized);
  if (graded) {
    record_skin_stages(state);
    state.record(kStageGpuChain, StageOutcome::Ran);
    state.record(kStageColor, StageOutcome::Ran);
    // Released here on success only. After a failed attempt the CPU chain still needs the
    // inference state, and releases it when its own passes are done.
    release_inference_caches(state);
    return graded;
  }
  ZV_LOG_WARN(kExecutorTarget, "[export] GPU 驻留链失败，回退 CPU 磨皮+牙齿+亮眼+调色: " + graded.message());
  // Only the GPU stage is recorded here; the CPU chain adds the skin and colour stages, which
  // would otherwise be recorded twice.
  state.record(kStageGpuChain, StageOutcome::PassedThrough);
  return run_export_cpu_chain(state, std::move(image), colour);
}

}  // namespace zv::retouch_export
