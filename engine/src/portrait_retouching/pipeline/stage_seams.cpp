#include "portrait_retouching/pipeline/stage_seams.hpp"

#include <string>
#include <utility>

#include "common/log/log.hpp"
#include "portrait_retouching/color_grading/grade_colors_entries.hpp"
#include "portrait_retouching/params/color_params_from_retouch.hpp"

namespace zv::pipeline {

namespace {

WorkingRgb pass_through(const char* stage, WorkingRgb image) {
  ZV_LOG_INFO(kPipelineTarget, std::string("[pipeline] ") + stage + " 未接入，原样通过");
  return image;
}

}  // namespace

Result<WorkingRgb> run_warp_stage(retouch_preview::RetouchState&, WorkingRgb image,
                                  const bridge::PortraitRetouchParams&) {
  return pass_through("Warp", std::move(image));
}

Result<WorkingRgb> run_color_stage(const WorkingRgb& image, const bridge::PortraitRetouchParams& params) {
  return color_grading::grade_colors(image, zv::params::color_params_from_retouch(params));
}

}  // namespace zv::pipeline
