/*
 * Supplies what the precompute works with: model handles fetched from the registry, and a
 * replaceable set of analysis functions. The set starts with the real implementations, and one
 * mutex guards both reading and replacing it.
 */
#include "portrait_retouching/face_inference/precompute_inputs.hpp"

#include <mutex>

#include "common/inference/model_registry.hpp"
#include "portrait_retouching/body/fbbr.hpp"
#include "portrait_retouching/body/rtmpose_detector.hpp"
#include "portrait_retouching/skin/flaw_removal.hpp"

namespace zv::face_inference {

namespace {

std::mutex g_mu;
// Callers must hold g_mu, because the reference leads to the shared set itself. The defaults are
// filled in on the first call.
OtherAnalyses& registered() {
  static OtherAnalyses steps = [] {
    OtherAnalyses s;
    s.detect_keypoints = [](const ModelHandle& rtmpose, const Rgb8Image& rgb) {
      return rtmpose_detector::detect_keypoints(rtmpose, rgb);
    };
    s.precompute_flow = [](const BodyPose& pose, const Rgb8Image& rgb) { return fbbr::precompute_flow(pose, rgb); };
    s.find_flaws = [](const Rgb8Image& image, SessionSlot& detection, SessionSlot& inpainting,
                      const flaw_removal::FillPlan& plan) {
      return flaw_removal::find_flaw_pixels(image, detection, inpainting, plan);
    };
    return s;
  }();
  return steps;
}

}  // namespace

PrecomputeModels PrecomputeModels::from_registry() {
  PrecomputeModels m;
  m.skin_seg = model_registry::plain_session_slot("skin_seg");
  m.face_parsing = model_registry::plain_session_slot("face_parsing");
  auto pose = model_registry::get_model_handle("rtmpose");
  // A handle of another kind or without a slot is ignored, leaving m.rtmpose as it was
  // default-made.
  if (pose && pose->kind == ModelKind::RtmPose && pose->slot) m.rtmpose = std::move(*pose);
  return m;
}

OtherAnalyses OtherAnalyses::installed() {
  // The set is copied under the lock, so its functions later run without it, and a later
  // registration leaves that copy unchanged.
  std::lock_guard lock(g_mu);
  return registered();
}

void register_other_analyses(OtherAnalyses steps) {
  std::lock_guard lock(g_mu);
  registered() = std::move(steps);
}

}  // namespace zv::face_inference
