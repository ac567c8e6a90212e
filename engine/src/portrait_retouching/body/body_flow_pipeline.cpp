/*
 * Turns a model result, a pose and an optional face mask into the inputs of the GPU chain and runs
 * it. Both entry points go through run_chain: body_flow_chain hands its error on, while
 * body_flow_pipeline logs the outcome and reduces a failure to nullopt. The kernel's block takes
 * its frame and scale from diffuse_geometry, the function the CPU path uses, so a change there
 * reaches both.
 */
#include "portrait_retouching/body/body_flow_pipeline.hpp"

#include <string>

#include "common/log/log.hpp"

namespace zv::fbbr {

gpu::ops::FusedBodyFlowParams fused_body_flow_params(const FbbrFlowResult& model, float strength) {
  const FbbrCrop& c = model.crop;
  const DiffuseGeometry g = diffuse_geometry(c, strength);
  gpu::ops::FusedBodyFlowParams p;
  p.img_w = model.img_w;
  p.img_h = model.img_h;
  p.roi_left = c.left;
  p.roi_top = c.top;
  p.roi_width = c.width;
  p.roi_height = c.height;
  p.roi_width_pad = c.pad_x;
  p.roi_height_pad = c.pad_y;
  p.paded_roi_w = c.padded_width;
  p.paded_roi_h = c.padded_height;
  p.diffuse_w = g.diffuse_w;
  p.diffuse_h = g.diffuse_h;
  p.scale_x = g.scale_x;
  p.scale_y = g.scale_y;
  // One tile that covers all image rows.
  p.tile_y_start = 0;
  p.tile_rows = model.img_h;
  return p;
}

namespace {

// Without centres the mask is neither passed on nor checked, so a mask of the wrong size is then
// no error.
Result<std::vector<float>> run_chain(const FbbrFlowResult& model, const BodyPose& pose, float strength,
                                     const SlimmingStrengths& slimming, const FloatMask* face_mask, bool extra,
                                     bool& used_centers) {
  std::vector<Center> centers;
  // A view into face_mask's own values, which must stay alive and unchanged until the chain
  // returns.
  std::span<const float> mask;
  if (extra) {
    centers = build_extra_flow_centers(pose, slimming);
    // A mask whose values do not fill its rows and columns counts as absent;
    // one of another size than the image is refused by the chain.
    if (!centers.empty() && face_mask && !face_mask->empty() &&
        face_mask->values.size() == face_mask->rows * face_mask->cols) {
      if (face_mask->rows != model.img_h || face_mask->cols != model.img_w)
        return make_error("body_flow_pipeline: 保护 mask 尺寸与图像不一致", "gpu_shape");
      mask = face_mask->values;
    }
  }
  // Tells whether there was anything to push, not whether slimming was asked for: `extra` with all
  // strengths 0 is logged as extra=false. Set before the chain runs; a refused mask leaves the
  // caller's value.
  used_centers = !centers.empty();
  return gpu::ops::body_flow_chain_gpu(model.flow, fused_body_flow_params(model, strength), centers, mask);
}

}  // namespace

Result<std::vector<float>> body_flow_chain(const FbbrFlowResult& model, const BodyPose& pose, float strength,
                                           const SlimmingStrengths& slimming, const FloatMask* face_mask,
                                           bool extra) {
  bool used_centers = false;
  return run_chain(model, pose, strength, slimming, face_mask, extra, used_centers);
}

std::optional<std::vector<float>> body_flow_pipeline(const FbbrFlowResult& model, const BodyPose& pose,
                                                     float strength, const SlimmingStrengths& slimming,
                                                     const FloatMask* face_mask, bool extra) {
  bool used_centers = false;
  auto flow = run_chain(model, pose, strength, slimming, face_mask, extra, used_centers);
  if (!flow) {
    ZV_LOG_WARN(kFbbrTarget, "[fbbr] GPU 链式管线失败: " + flow.message());
    return std::nullopt;
  }
  ZV_LOG_INFO(kFbbrTarget, "[fbbr] GPU 链式管线完成: " + std::to_string(model.img_w) + "×" +
                               std::to_string(model.img_h) + ", extra=" + (used_centers ? "true" : "false"));
  return std::move(*flow);
}

}  // namespace zv::fbbr
