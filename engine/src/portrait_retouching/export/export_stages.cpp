#include "portrait_retouching/export/export_stages.hpp"

#include <string>

#include "common/log/log.hpp"
#include "portrait_retouching/warp/warp_stage.hpp"

namespace zv::retouch_export {

void ExportState::record(std::string_view name, StageOutcome outcome) { stages.push_back({std::string(name), outcome}); }

std::optional<StageOutcome> ExportState::outcome(std::string_view name) const {
  for (auto it = stages.rbegin(); it != stages.rend(); ++it)
    if (it->name == name) return it->outcome;
  return std::nullopt;
}

void pass_through_unbuilt(ExportState& state, const char* stage) {
  ZV_LOG_INFO(kExecutorTarget, std::string("[pipeline/export] ") + stage + ": 尚未接入，原样通过");
  state.record(stage, StageOutcome::PassedThrough);
}

namespace {

bool stage_a_has_work(const bridge::PortraitRetouchParams& p) {
  return p.flawRemovalDegree > 0 || p.flawRemovalBodyDegree > 0 || p.retouchDegree > 0 || p.retouchBodyDegree > 0 ||
         p.neutralGraySkinDegree > 1e-5f;
}

void seam_or_skip(ExportState& state, const char* stage, bool has_work) {
  if (has_work) {
    pass_through_unbuilt(state, stage);
  } else {
    state.record(stage, StageOutcome::NotNeeded);
  }
}

}  // namespace

Result<WorkingRgb> run_stage_a(ExportState& state, WorkingRgb image) {
  seam_or_skip(state, kStageA, stage_a_has_work(state.params));
  state.export_source_rgb.reset();
  return image;
}

Result<WorkingRgb> run_warp_stage(ExportState& state, WorkingRgb image) {
  if (!params::warp_has_work(state.params)) {
    state.record(kStageWarp, StageOutcome::NotNeeded);
    return image;
  }
  // A fresh cache per export: every active step computes afresh, and the
  // fields go with it before colour grading.
  pipeline::WarpCache cache;
  const pipeline::WarpRecord record{state.faces, {}, &state.params, state.export_mode};
  auto warped = pipeline::run_warp_stage(cache, record, std::move(image), state.params);
  if (warped) state.record(kStageWarp, StageOutcome::Ran);
  return warped;
}

void record_skin_stage_seams(ExportState& state) {
  const bridge::PortraitRetouchParams& p = state.params;
  seam_or_skip(state, kStageClarity, p.skinClarityDegree > 1e-5f);
  seam_or_skip(state, kStageSkinB, params::stage_b_has_work(p) || params::skin_preset_on(p));
  seam_or_skip(state, kStageTeeth, p.teethWhiteningDegree > 0);
  seam_or_skip(state, kStageEyes, p.eyeBrighteningDegree > 0);
}

Result<WorkingRgb> run_skin_stage(ExportState& state, WorkingRgb image) {
  record_skin_stage_seams(state);
  return image;
}

void release_inference_caches(ExportState& state) {
  if (!state.export_mode) return;
  state.export_source_rgb.reset();
  ZV_LOG_INFO(kExecutorTarget, "[export] 调色前已释放推理/变形缓存");
}

}  // namespace zv::retouch_export
