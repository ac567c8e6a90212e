/*
 * Runs an export's image stages over one ExportState: the pixel work goes to the pipeline
 * functions, and the outcomes are collected in the state. There are two roads. The whole-image
 * functions hand a WorkingRgb on from stage A through the warp to the skin stage, while
 * run_banded_stages gathers patches, masks and settings in a BandedFinish and passes it with the
 * 8-bit photo to run_banded_finish. Both drop or move intermediates out of the state as soon as
 * their last reader is done, so the order of the steps matters. A pipeline step that fails returns
 * its error before its own outcome is recorded.
 */
#include "portrait_retouching/export/export_stages.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "common/log/log.hpp"
#include "common/inference/model_registry.hpp"
#include "portrait_retouching/export/export_banded.hpp"
#include "portrait_retouching/params/color_params_from_retouch.hpp"
#include "portrait_retouching/pipeline/skin_masks.hpp"
#include "portrait_retouching/pipeline/skin_stage.hpp"
#include "portrait_retouching/pipeline/stage_seams.hpp"
#include "portrait_retouching/warp/band_warp.hpp"

namespace zv::retouch_export {

void ExportState::record(std::string_view name, StageOutcome outcome) { stages.push_back({std::string(name), outcome}); }

std::optional<StageOutcome> ExportState::outcome(std::string_view name) const {
  for (auto it = stages.rbegin(); it != stages.rend(); ++it)
    if (it->name == name) return it->outcome;
  return std::nullopt;
}

namespace {

// Decides only what the record says: both roads call the pipeline's stage A whatever this returns.
bool stage_a_has_work(const bridge::PortraitRetouchParams& p) {
  return p.flawRemovalDegree > 0 || p.flawRemovalBodyDegree > 0 || p.retouchDegree > 0 || p.retouchBodyDegree > 0 ||
         p.neutralGraySkinDegree > 1e-5f;
}

void ran_or_skip(ExportState& state, const char* stage, bool has_work) {
  state.record(stage, has_work ? StageOutcome::Ran : StageOutcome::NotNeeded);
}

}  // namespace

Result<WorkingRgb> run_stage_a(ExportState& state, WorkingRgb image) {
  retouch_preview::RetouchState& r = state.retouch;
  // The pipeline's stage A takes no image argument, so the photo reaches it through the state.
  r.base = std::move(image);
  auto out = pipeline::run_stage_a(r, state.params);
  if (!out) return out.error();
  ran_or_skip(state, kStageA, stage_a_has_work(state.params));
  r.face_smoothing_outputs.clear();
  r.body_smoothing_output.reset();
  r.inference.precompute.body_flaws.reset();
  return out;
}

Result<WorkingRgb> run_warp_stage(ExportState& state, WorkingRgb image) {
  if (!params::warp_has_work(state.params)) {
    state.record(kStageWarp, StageOutcome::NotNeeded);
    return image;
  }
  // The export's state is fresh, so is its warp cache: every active step
  // computes afresh, and the fields go with the state.
  auto warped = pipeline::run_warp_stage(state.retouch, std::move(image), state.params);
  if (warped) state.record(kStageWarp, StageOutcome::Ran);
  return warped;
}

void record_skin_stages(ExportState& state) {
  const bridge::PortraitRetouchParams& p = state.params;
  // A clarity of 0.000001 lies under the threshold and is recorded as not needed.
  ran_or_skip(state, kStageClarity, p.skinClarityDegree > 1e-5f);
  // The preset has no record of its own: a preset alone, with no stage B work, still marks stage B
  // as run.
  ran_or_skip(state, kStageSkinB, params::stage_b_has_work(p) || params::skin_preset_on(p));
  ran_or_skip(state, kStageTeeth, p.teethWhiteningDegree > 0);
  ran_or_skip(state, kStageEyes, p.eyeBrighteningDegree > 0);
}

Result<WorkingRgb> run_skin_stage(ExportState& state, WorkingRgb image) {
  auto out = pipeline::run_skin_stage(state.retouch, std::move(image), state.params);
  if (!out) return out.error();
  record_skin_stages(state);
  return out;
}

void release_inference_caches(ExportState& state) { pipeline::release_inference_caches(state.retouch); }

Result<Rgb8Image> run_banded_stages(ExportState& state, ExportPlan& plan) {
  retouch_preview::RetouchState& r = state.retouch;
  const bridge::PortraitRetouchParams& p = state.params;
  // Tested once, here. The size and the move further down dereference the source without another
  // test, so the face patch step must leave it in place.
  if (!r.export_source_rgb) return make_error("分带导出: 无原图 RGB");
  auto patches = pipeline::run_stage_a_face_patches(r, p);
  if (!patches) return patches.error();
  ran_or_skip(state, kStageA, stage_a_has_work(p));
  // Unlike the whole-image stage A, body_flaws stays for now, because the body step below may
  // still take it over.
  r.face_smoothing_outputs.clear();
  r.body_smoothing_output.reset();
  const uint32_t width = r.export_source_rgb->width, height = r.export_source_rgb->height;
  std::optional<pipeline::BandWarpChain> warp;
  if (params::warp_has_work(p)) {
    auto chain = pipeline::plan_band_warp(r, width, height, p);
    if (!chain) return chain.error();
    warp = std::move(*chain);
    state.record(kStageWarp, StageOutcome::Ran);
  } else {
    state.record(kStageWarp, StageOutcome::NotNeeded);
  }
  // Dropped only after plan_band_warp, which is given the whole state; nothing further down in
  // this function reads them.
  r.inference.precompute.fbbr_flow.reset();
  r.inference.precompute.body_pose.reset();
  Rgb8Image photo = std::move(*r.export_source_rgb);
  // Moving the image out leaves the optional engaged around a moved-from value; the reset makes it
  // empty. From here on the size comes from `photo`.
  r.export_source_rgb.reset();
  // The warp's fields are held whole beside the bands, as the crops are.
  uint64_t patch_bytes = 0;
  for (const pipeline::FacePatch& patch : *patches) patch_bytes += patch.pixels.data.size() * sizeof(float);
  if (warp) count_face_fields(plan, width, height, patch_bytes + warp->face_field_bytes, warp->face_field_frame_pixels);
  // `warp` is read here while it still holds the chain. It is moved into `finish` below, and later
  // code has to go through finish.warp.
  uint64_t crop_bytes = (warp ? warp->field_bytes : 0) + patch_bytes;
  // The eyes' windows: the window, an edit's new one and the patch kept.
  if (p.eyeBrighteningDegree > 0)
    crop_bytes += 3 * face_inference::eye_window_bytes(r.inference.faces, r.export_face_records, photo.width,
                                                       photo.height);
  BandedFinish finish;
  finish.raw = std::move(state.raw_samples);
  // As with the source image, a moved-from optional still counts as set until it is reset.
  state.raw_samples.reset();
  finish.patches = std::move(*patches);
  finish.warp = std::move(warp);
  finish.skin = skin_adjustment::skin_tone_settings(p);
  // The body reshaping's protect runs, when it made them, are the same mask.
  const auto protect_patch = [&]() -> std::optional<mask_utils::FaceProtectPatch> {
    if (finish.warp && finish.warp->face_protect) return *finish.warp->face_protect;
    return mask_utils::face_protect_patch(r.inference.faces, photo.width, photo.height);
  };
  const auto& skin_seg = r.inference.precompute.skin_seg;
  auto& blemishes = r.inference.precompute.body_flaws;
  const bool blemish = p.flawRemovalBodyDegree > 0 && blemishes;
  // Without a skin segmentation the body step is left out and the export goes on, while the skin
  // mask for the later stages is an error when missing.
  if ((p.retouchBodyDegree > 0 || blemish) && skin_seg) {
    auto skin = pipeline::skin_seg_rows(*skin_seg, photo.width, photo.height);
    if (!skin) return skin.error();
    // The generator stays null when body smoothing has no degree, as when only the blemishes call
    // for this step.
    finish.body = BandedBody{p.retouchBodyDegree > 0 ? model_registry::portrait_generator_handle() : nullptr,
                             p.retouchBodyDegree, std::move(*skin), protect_patch()};
    if (blemish) {
      finish.body->blemishes = std::move(*blemishes);
      finish.body->blemish_strength = p.flawRemovalBodyDegree;
    }
  }
  // Cleared whether or not the body step took the blemishes, so an unused result is not held while
  // the bands run.
  blemishes.reset();
  if (p.skinToneUnifyBodyDegree > 0) {
    finish.unify = BandedUnify{p.skinToneUnifyBodyDegree, std::nullopt, r.inference.faces};
    // The patch is asked for at most once: by the body step when there is one, otherwise here.
    if (!finish.body) finish.unify->protect = protect_patch();
  }
  // The face-protect mask's runs are held beside the bands as well.
  if (finish.body && finish.body->protect) crop_bytes += finish.body->protect->bytes();
  if (finish.unify && finish.unify->protect) crop_bytes += finish.unify->protect->bytes();
  const uint64_t blemish_bytes = finish.body && finish.body->blemishes ? finish.body->blemishes->bytes() : 0;
  // Has to follow every addition to crop_bytes, and the two plan values below have to be read
  // after it. With no warp, 1,000 patch floats and eye windows of 2,000 bytes, crop_bytes is 4,000
  // + 3 × 2,000 = 10,000 before the protect runs are added.
  refit_band_rows(plan, photo.width, photo.height, p, crop_bytes, blemish_bytes);
  finish.band_rows = plan.band_rows;
  finish.defringe_hold_pixels = defringe_hold_pixels(plan);
  const bool preset = params::skin_preset_on(p);
  if (preset) finish.preset = BandedPreset{p.skinPresetIndex, p.skinPresetDegree, p.skinTemperature, p.skinTint};
  finish.skin_clarity = p.skinClarityDegree;
  // The same tests that record_skin_stages uses for clarity and stage B, so neither is recorded as
  // run without a mask in `finish`.
  if (params::stage_b_has_work(p) || preset || p.skinClarityDegree > 1e-5f) {
    if (!r.inference.precompute.skin_seg) return make_error("无 skin_mask");
    auto mask = pipeline::skin_seg_rows(*r.inference.precompute.skin_seg, photo.width, photo.height);
    if (!mask) return mask.error();
    finish.skin_mask = std::move(*mask);
  }
  if (p.teethWhiteningDegree > 0) finish.teeth = BandedTeeth{p.teethWhiteningDegree, r.inference.faces};
  // The face records are moved away here, which is why the eye windows' bytes were counted
  // earlier.
  if (p.eyeBrighteningDegree > 0)
    finish.eyes = BandedEyes{p.eyeBrighteningDegree, r.inference.faces, std::move(r.export_face_records)};
  ZV_LOG_INFO(kExecutorTarget, "[export] GPU 驻留链跳过: 分带执行，皮肤阶段与调色逐带在 CPU 上运行");
  record_skin_stages(state);
  // Comes after the last use of the segmentation and the faces in `r`; the steps below need only
  // `p`, `photo` and `finish`.
  release_inference_caches(state);
  state.record(kStageColor, StageOutcome::Ran);
  finish.colour = params::color_params_from_retouch(p);
  return run_banded_finish(std::move(photo), finish);
}

}  // namespace zv::retouch_export
