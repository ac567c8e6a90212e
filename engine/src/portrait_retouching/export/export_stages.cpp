#include "portrait_retouching/export/export_stages.hpp"

#include <string>
#include <utility>

#include "common/log/log.hpp"
#include "portrait_retouching/pipeline/skin_stage.hpp"
#include "portrait_retouching/pipeline/stage_seams.hpp"

namespace zv::retouch_export {

void ExportState::record(std::string_view name, StageOutcome outcome) { stages.push_back({std::string(name), outcome}); }

std::optional<StageOutcome> ExportState::outcome(std::string_view name) const {
  for (auto it = stages.rbegin(); it != stages.rend(); ++it)
    if (it->name == name) return it->outcome;
  return std::nullopt;
}

namespace {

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
  r.base = std::move(image);
  auto out = pipeline::run_stage_a(r, state.params);
  if (!out) return out.error();
  ran_or_skip(state, kStageA, stage_a_has_work(state.params));
  r.face_smoothing_outputs.clear();
  r.body_smoothing_output.reset();
  r.inference.precompute.body_flaw_free.reset();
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
  ran_or_skip(state, kStageClarity, p.skinClarityDegree > 1e-5f);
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

}  // namespace zv::retouch_export
