#include "portrait_retouching/preview/session_analysis.hpp"

#include <utility>

#include "portrait_retouching/face_inference/face_cache.hpp"

namespace zv::retouch_preview {

face_inference::PrecomputeModels precompute_models(const params::PortraitModels& models) {
  face_inference::PrecomputeModels precompute;
  if (models.skin_seg) precompute.skin_seg = models.skin_seg->slot;
  if (models.face_parsing) precompute.face_parsing = models.face_parsing->slot;
  if (models.rtmpose && models.rtmpose->slot) precompute.rtmpose = models.rtmpose;
  return precompute;
}

Result<FaceInferenceCache> analyse_session_photo(const params::PortraitModels& models, const Rgb8Image& rgb,
                                                 const std::function<bool()>& stopped, BlemishSearch blemishes,
                                                 bool skin_after_faces) {
  face_inference::OtherAnalyses other = face_inference::OtherAnalyses::installed();
  if (blemishes == BlemishSearch::Skipped) other.find_flaws = {};
  return face_inference::cache_face_inference(precompute_models(models), rgb, other, stopped, skin_after_faces);
}

void adopt_analysis(RetouchState& state, FaceInferenceCache cache) {
  state.inference = std::move(cache);
  state.face_smoothing_outputs.assign(state.inference.face_entries.size(), std::nullopt);
}

}  // namespace zv::retouch_preview
