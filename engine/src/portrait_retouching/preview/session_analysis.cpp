#include "portrait_retouching/preview/session_analysis.hpp"

#include <utility>

#include "common/image/working_rgb.hpp"
#include "portrait_retouching/face_inference/face_cache.hpp"
#include "portrait_retouching/face_inference/facade.hpp"

namespace zv::retouch_preview {

face_inference::PrecomputeModels precompute_models(const params::PortraitModels& models) {
  face_inference::PrecomputeModels precompute;
  if (models.skin_seg) precompute.skin_seg = models.skin_seg->slot;
  if (models.face_parsing) precompute.face_parsing = models.face_parsing->slot;
  if (models.rtmpose && models.rtmpose->slot) precompute.rtmpose = models.rtmpose;
  return precompute;
}

Result<FaceInferenceCache> analyse_session_photo(const params::PortraitModels& models, const Rgb8Image& rgb,
                                                 const std::function<bool()>& stopped, BlemishSearch blemishes) {
  face_inference::OtherAnalyses other = face_inference::OtherAnalyses::installed();
  if (blemishes == BlemishSearch::Skipped) other.find_flaws = {};
  face_inference::InferenceNeeds needs = face_inference::InferenceNeeds::every();
  needs[params::Need::HairParsing] = false;
  return face_inference::cache_face_inference(precompute_models(models), rgb, other, stopped, needs);
}

void adopt_analysis(RetouchState& state, FaceInferenceCache cache) {
  state.inference = std::move(cache);
  state.face_smoothing_outputs.assign(state.inference.face_entries.size(), std::nullopt);
  state.hair_parsing_due = !state.inference.faces.empty();
}

Status complete_hair_parsing(RetouchState& state) {
  if (!state.hair_parsing_due) return ok_status();
  auto models = params::check_portrait_models();
  if (!models) return models.error();
  state.hair_parsing_due = false;
  // No parsing model: the warp goes without, as it did before.
  if (!models->face_parsing || !models->face_parsing->slot) return ok_status();
  const Rgb8Image rgb = working_rgb::to_srgb8(state.base);
  std::vector<bridge::FaceDetection>& faces = state.inference.faces;
  for (std::size_t i = 0; i < faces.size(); ++i)
    facade::attach_face_and_hair_parsing(rgb, faces[i], i, *models->face_parsing->slot, false, true);
  return ok_status();
}

}  // namespace zv::retouch_preview
