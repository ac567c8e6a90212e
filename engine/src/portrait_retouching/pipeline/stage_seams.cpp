#include "portrait_retouching/pipeline/stage_seams.hpp"

#include <string>
#include <utility>

#include "common/log/log.hpp"
#include "portrait_retouching/color_grading/grade_colors_entries.hpp"
#include "portrait_retouching/params/color_params_from_retouch.hpp"
#include "portrait_retouching/warp/warp_stage.hpp"

namespace zv::pipeline {

namespace {

WorkingRgb pass_through(const char* stage, WorkingRgb image) {
  ZV_LOG_INFO(kPipelineTarget, std::string("[pipeline] ") + stage + " 未接入，原样通过");
  return image;
}

}  // namespace

Result<WorkingRgb> run_stage_a(retouch_preview::RetouchState& state, const bridge::PortraitRetouchParams&) {
  return pass_through("A", state.base);
}

Result<WorkingRgb> run_warp_stage(retouch_preview::RetouchState& state, WorkingRgb image,
                                  const bridge::PortraitRetouchParams& params) {
  std::vector<std::vector<face_slimming::Vec2>> mesh;
  for (const auto& entry : state.inference.face_entries)
    mesh.push_back(entry.mesh_points ? face_slimming::to_points(*entry.mesh_points) : std::vector<face_slimming::Vec2>{});
  const WarpRecord record{state.inference.faces, mesh, &state.last_params, state.export_mode};
  return run_warp_stage(state.warp_cache, record, std::move(image), params);
}

Result<WorkingRgb> run_skin_stage(retouch_preview::RetouchState&, WorkingRgb image,
                                  const bridge::PortraitRetouchParams&) {
  return pass_through("Skin", std::move(image));
}

Result<WorkingRgb> run_color_stage(const WorkingRgb& image, const bridge::PortraitRetouchParams& params) {
  return color_grading::grade_colors(image, zv::params::color_params_from_retouch(params));
}

}  // namespace zv::pipeline
