/*
 * Runs the skin part of the retouch on one image: sharpening inside the skin mask, stage B, the
 * skin-tone preset, teeth, then eyes, each step taking the previous step's result. Stage B is
 * tried on the GPU first and falls back to the CPU when that attempt yields an error. The masks
 * come from the state, which caches them, so the first step that asks for one pays for it. Steps
 * whose degree is neutral are skipped, and a failing step ends the stage with its error, apart
 * from the GPU attempt.
 */
#include "portrait_retouching/pipeline/skin_stage.hpp"

#include <chrono>
#include <cmath>
#include <string>

#include "common/image/retouch/retouch_kernels.hpp"
#include "common/image/working_rgb_kernels.hpp"
#include "common/log/log.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/color_grading/color_space.hpp"
#include "portrait_retouching/face_inference/eye_brightening.hpp"
#include "portrait_retouching/gpu/compute/fault_guard.hpp"
#include "portrait_retouching/gpu/compute/ops/srgb01_to_prophoto_gpu.hpp"
#include "portrait_retouching/gpu/compute/ops/stage_b_gpu.hpp"
#include "portrait_retouching/gpu/compute/readback.hpp"
#include "portrait_retouching/gpu/gpu_context.hpp"
#include "portrait_retouching/masks/soft_mask_clean.hpp"
#include "portrait_retouching/params/inference_needs.hpp"
#include "portrait_retouching/pipeline/skin_masks.hpp"
#include "portrait_retouching/pipeline/stage_seams.hpp"
#include "portrait_retouching/skin/luma_unsharp.hpp"
#include "portrait_retouching/skin/skin_adjust.hpp"
#include "portrait_retouching/skin/teeth_whitening.hpp"
#include "common/log/elapsed.hpp"

namespace zv::pipeline {

namespace {

using retouch_preview::RetouchState;
using Params = bridge::PortraitRetouchParams;
using Clock = std::chrono::steady_clock;

// Degrees must be strictly above this to count, so a degree of exactly 0.00001 leaves its step
// off.
constexpr float kNeutral = 0.00001f;
// Row i holds preset i + 1 as 8-bit sRGB.
constexpr uint8_t kPresetRgb[8][3] = {{255, 255, 255}, {236, 216, 218}, {234, 246, 251}, {242, 227, 206},
                                      {171, 128, 119}, {174, 128, 104}, {110, 84, 77},   {109, 70, 58}};


void log_skin(const std::string& text) { ZV_LOG_INFO(kPipelineTarget, "[Skin] " + text); }

// Calls f with a pixel's three floats and its index in the whole image, so the index also
// addresses a mask of the same size: with width 64, row 2 starts at pixel 128 and float 384. Row
// bands may run at the same time, so f must write to nothing but its own pixel.
template <typename F>
void each_pixel(WorkingRgb& image, F&& f) {
  const std::size_t w = image.width;
  parallel_rows(image.height, [&](std::size_t b, std::size_t e) {
    for (std::size_t i = b * w; i < e * w; ++i) f(image.data.data() + i * 3, i);
  });
}

// Stage B on the GPU; any error means the CPU twin runs instead.
Result<WorkingRgb> stage_b_gpu_attempt(RetouchState& state, const WorkingRgb& image, const Params& p,
                                       bool preset) {
  const Clock::time_point ta = Clock::now();
  auto skin = warped_skin_mask(state, image.width, image.height);
  if (!skin) return skin.error();
  // The mask is handed on as a flat list with one value per pixel, so its shape is checked while
  // rows and columns are still known. A mask cached at another size ends the GPU attempt here.
  if (skin->rows != image.height || skin->cols != image.width) return make_error("skin_mask 非连续");
  const std::string mask_ms = ms_since(ta);
  const Clock::time_point tb = Clock::now();
  auto masks = stage_b_masks(state, image, std::move(*skin), p.skinToneUnifyBodyDegree);
  if (!masks) return masks.error();
  const std::string prep_ms = ms_since(tb);
  // With a preset active, temperature and tint are applied after the colour pull in
  // apply_preset_rows. Passing zero here keeps the GPU from applying them a first time.
  const float temperature = preset ? 0.0f : p.skinTemperature, tint = preset ? 0.0f : p.skinTint;
  const Clock::time_point tc = Clock::now();
  auto out = gpu::ops::run_gpu_guarded([&]() -> Result<WorkingRgb> {
    // The guard lives until the lambda returns, so the context stays locked through the read-back,
    // while the result buffer is still in use.
    auto guard = gpu::lock_gpu_context();
    if (!guard) return guard.error();
    gpu::GpuContext& ctx = guard->context();
    auto b = gpu::ops::stage_b_gpu(ctx, image, masks->skin, masks->body, p.skinBrightnessDegree,
                                   p.skinWhiteningDegree, temperature, tint, masks->unify);
    if (!b) return b.error();
    // When the context has this conversion, the result becomes linear ProPhoto on the GPU before
    // it is read back. Otherwise the sRGB buffer is read back, and the encoding argument tells the
    // reader which of the two it gets.
    if (ctx.srgb01_pp) {
      auto pp = gpu::ops::srgb01_to_prophoto_gpu(ctx, b->buffer, b->width, b->height);
      if (!pp) return pp.error();
      return gpu::read_back_working_rgb(ctx.device, ctx.device.create_encoder(), *pp, b->byte_length, b->width,
                                        b->height, gpu::ImageEncoding::LinearProPhoto, "staging_pp");
    }
    return gpu::read_back_working_rgb(ctx.device, ctx.device.create_encoder(), b->buffer, b->byte_length, b->width,
                                      b->height, gpu::ImageEncoding::Srgb01, "staging_s01");
  });
  // Logged on success alone, so the line shows that the GPU result was used.
  if (out) log_skin("skin_mask=" + mask_ms + " ms, unify_prep=" + prep_ms + " ms, gpu_stage_b=" + ms_since(tc) + " ms");
  return out;
}

Result<WorkingRgb> apply_preset(RetouchState& state, WorkingRgb image, const Params& p) {
  auto mask = warped_skin_mask(state, image.width, image.height);
  if (!mask) return mask.error();
  apply_preset_rows(image, mask->values, p.skinPresetIndex, p.skinPresetDegree, p.skinTemperature, p.skinTint);
  return image;
}

}  // namespace

std::optional<std::pair<float, float>> skin_preset_target(int index) {
  if (index < 1 || index > 8) return std::nullopt;
  float lin[3], pp[3];
  for (int c = 0; c < 3; ++c) lin[c] = working_rgb::srgb_decode(float(kPresetRgb[index - 1][c]) / 255.0f);
  working_rgb::mul(working_rgb::linear_srgb_to_working(), lin, pp);
  // The working RGB becomes XYZ relative to the D50 white. For preset 1, white, the three channels
  // are about 1, the first row sums to 0.96422 and the second to 1, so x, y and z are all near 1
  // and both a* and b* come out near 0.
  const float x = (0.7976749f * pp[0] + 0.1351917f * pp[1] + 0.0313534f * pp[2]) / 0.96422f;
  const float y = 0.2880402f * pp[0] + 0.7118741f * pp[1] + 0.0000857f * pp[2];
  const float z = 0.8252100f * pp[2] / 0.82521f;
  auto f = [](float t) { return color_grading::lab_f(t > 0.0f ? t : 0.0f); };
  return std::pair{500.0f * (f(x) - f(y)), 200.0f * (f(y) - f(z))};
}

Result<StageBMasks> stage_b_masks(RetouchState& state, const WorkingRgb& image, FloatMask skin, float unify_degree) {
  StageBMasks out;
  if (unify_degree > 0) {
    const auto protect = warped_face_protect_mask(state, image.width, image.height);
    // The skin mask is read here and must not be moved into the result until after this block.
    auto unify_mask =
        mask_utils::clean_soft_mask(protect ? std::optional<FloatMaskView>(protect->view()) : std::nullopt, skin);
    if (!unify_mask) return unify_mask.error();
    out.unify = skin_adjustment::adjust_skin_tone_cpu(skin_inputs(state), image, *unify_mask, unify_degree);
    // Moved out last, because the tone measurement above still reads this mask.
    out.body = std::move(unify_mask->values);
  }
  out.skin = std::move(skin.values);
  // Copies from out.skin, not from skin, whose values were moved away on the line before.
  if (unify_degree <= 0) out.body = out.skin;
  return out;
}

Result<WorkingRgb> stage_b_cpu(RetouchState& state, const WorkingRgb& image, const Params& p) {
  return skin_adjustment::adjust_skin_working_rgb(skin_inputs(state), image, skin_adjustment::skin_tone_settings(p));
}

WorkingRgb brighten_state_eyes(const RetouchState& state, WorkingRgb image, float strength) {
  if (state.export_mode)
    return face_inference::brighten_eyes(state.inference.faces, state.export_face_records, std::move(image), strength);
  return face_inference::brighten_eyes(state.inference.faces, state.inference.face_entries, std::move(image),
                                       strength);
}

void release_inference_caches(RetouchState& state) {
  if (!state.export_mode) return;
  // After this the state has neither a cached skin mask nor a segmentation to rebuild it from, so
  // warped_skin_mask fails with "无 skin_mask". The eye records of an export go too. Call it once
  // the skin stage has finished with the state.
  state.reshaping.clear();
  state.face_protect_mask.reset();
  state.skin_mask.reset();
  state.inference.precompute.skin_seg.reset();
  state.export_face_records.clear();
  state.face_smoothing_outputs.clear();
  state.body_smoothing_output.reset();
  ZV_LOG_INFO(kPipelineTarget, "[export] 调色前已释放推理/变形缓存");
}

Result<WorkingRgb> run_skin_stage(RetouchState& state, WorkingRgb image, const Params& p) {
  const Clock::time_point t0 = Clock::now();
  // Both conditions are needed: index 3 with degree 0 is no preset, and neither is index 9 with
  // degree 1.
  const bool preset = skin_preset_target(p.skinPresetIndex) && p.skinPresetDegree > kNeutral;
  if (p.skinClarityDegree > kNeutral) {
    auto mask = warped_skin_mask(state, image.width, image.height);
    if (!mask) return mask.error();
    auto sharpened = luma_unsharp::sharpen_luma_in_mask(image, *mask, p.skinClarityDegree);
    if (!sharpened) return sharpened.error();
    image = std::move(*sharpened);
  }
  if (params::stage_b_has_work(p) || preset) {
    std::optional<WorkingRgb> done;
    // The attempt takes the image by const reference, so after an error the CPU route starts from
    // the same pixels. The GPU error itself is dropped.
    if (gpu::gpu_available())
      if (auto gpu = stage_b_gpu_attempt(state, image, p, preset)) done = std::move(*gpu);
    if (!done) {
      auto cpu = stage_b_cpu(state, image, p);
      if (!cpu) return cpu.error();
      done = std::move(*cpu);
    }
    image = std::move(*done);
  }
  // Runs after stage B whichever route produced it, so the pull starts from the brightened and
  // whitened skin.
  if (preset) {
    auto toned = apply_preset(state, std::move(image), p);
    if (!toned) return toned.error();
    image = std::move(*toned);
  }
  if (p.teethWhiteningDegree > 0) {
    const Clock::time_point t = Clock::now();
    auto teeth = teeth_adjustment::whiten_teeth_cpu(state.inference.faces, std::move(image), p.teethWhiteningDegree);
    if (!teeth) return teeth.error();
    image = std::move(*teeth);
    log_skin("teeth=" + ms_since(t) + " ms");
  }
  if (p.eyeBrighteningDegree > 0) {
    const Clock::time_point t = Clock::now();
    image = brighten_state_eyes(state, std::move(image), p.eyeBrighteningDegree);
    log_skin("eyes=" + ms_since(t) + " ms");
  }
  log_skin("完成: " + ms_since(t0) + " ms");
  return image;
}

void apply_preset_rows(WorkingRgb& image, std::span<const float> mask, int index, float degree, float temperature,
                       float tint) {
  const auto target = skin_preset_target(index);
  // Leaves before the white balance too: with index 0, a set temperature changes nothing here.
  if (!target) return;
  each_pixel(image, [&](float* px, std::size_t i) {
    retouch_kernels::lab_pull(px, mask[i], degree, target->first, target->second, px);
    // The pull can leave a channel below 0, which is cut to 0. A NaN fails the comparison and
    // becomes 0 as well, while values above 1 are kept.
    for (int c = 0; c < 3; ++c) px[c] = px[c] > 0.0f ? px[c] : 0.0f;
  });
  // The same mask serves the white balance.
  if (std::fabs(temperature) > kNeutral || std::fabs(tint) > kNeutral)
    each_pixel(image, [&](float* px, std::size_t i) {
      retouch_kernels::masked_white_balance(px, mask[i], temperature, tint, px);
    });
}

}  // namespace zv::pipeline
