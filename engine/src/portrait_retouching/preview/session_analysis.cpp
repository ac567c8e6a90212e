/*
 * Connects preview sessions to the face analysis: it picks the models, runs the analysis and
 * stores its result in the state. Hair parsing may be left pending; parse_pending_hair then copies
 * what it needs under the store's lock, runs the model unlocked, and locks again to attach the
 * result if the session still holds the same analysis.
 */
#include "portrait_retouching/preview/session_analysis.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "portrait_retouching/face_inference/face_cache.hpp"
#include "portrait_retouching/face_inference/session_precompute.hpp"
#include "portrait_retouching/params/inference_needs.hpp"
#include "portrait_retouching/preview/session_store.hpp"

namespace zv::retouch_preview {

face_inference::PrecomputeModels precompute_models(const params::PortraitModels& models) {
  face_inference::PrecomputeModels precompute;
  if (models.skin_seg) precompute.skin_seg = models.skin_seg->slot;
  if (models.face_parsing) precompute.face_parsing = models.face_parsing->slot;
  // Passed on as the whole entry, not just its slot, and only when a slot is present.
  if (models.rtmpose && models.rtmpose->slot) precompute.rtmpose = models.rtmpose;
  return precompute;
}

Result<FaceInferenceCache> analyse_session_photo(const params::PortraitModels& models, const Rgb8Image& rgb,
                                                 const std::function<bool()>& stopped, BlemishSearch blemishes,
                                                 bool skin_after_faces, HairParsing hair) {
  face_inference::OtherAnalyses other = face_inference::OtherAnalyses::installed();
  // `other` is a local value, so clearing the search affects this analysis alone.
  if (blemishes == BlemishSearch::Skipped) other.find_flaws = {};
  return face_inference::cache_face_inference(precompute_models(models), rgb, other, stopped, skin_after_faces,
                                              hair == HairParsing::WhenRead);
}

Status parse_pending_hair(int64_t image_id, const bridge::PortraitRetouchParams& params) {
  if (!params::reads_hair_parsing(params)) return ok_status();
  SessionStore& store = SessionStore::instance();
  std::vector<bridge::FaceDetection> faces;
  std::shared_ptr<const Rgb8Image> rgb;
  {
    auto held = store.lock();
    PreviewSession* session = store.find(held, image_id);
    if (!session || !session->state.inference.hair_pending) return ok_status();
    if (!session->hair_source) return make_error("头发解析所需的原图已丢失");
    rgb = session->hair_source;
    // A copy shares the parsings' maps: the hair reads only the points.
    faces = session->state.inference.faces;
  }
  // Asked only once hair is known to be pending, so a render with nothing to parse cannot fail
  // here over a model.
  auto models = params::check_portrait_models();
  if (!models) return models.error();
  if (!models->face_parsing || !models->face_parsing->slot) return make_error("人脸解析模型未加载");
  face_inference::parse_hair_of_faces(*rgb, faces, *models->face_parsing->slot);
  auto held = store.lock();
  // The session is looked up again because the earlier pointer may be stale. `rgb` keeps the old
  // picture alive, so an equal pointer really means the same picture. If two calls parse at once,
  // the second finds nothing pending and drops its result.
  PreviewSession* session = store.find(held, image_id);
  // Replaced or analysed afresh meanwhile: its own analysis stands.
  if (!session || !session->state.inference.hair_pending || session->hair_source != rgb ||
      session->state.inference.faces.size() != faces.size())
    return ok_status();
  for (std::size_t i = 0; i < faces.size(); ++i)
    session->state.inference.faces[i].hairParsing = std::move(faces[i].hairParsing);
  // The flag and the picture go together, since a pending flag without a picture is an error
  // above.
  session->state.inference.hair_pending = false;
  session->hair_source.reset();
  return ok_status();
}

void adopt_analysis(RetouchState& state, FaceInferenceCache cache) {
  state.inference = std::move(cache);
  // Sized from the cache just moved in, so the move must come first; layers of the previous
  // analysis are discarded.
  state.face_smoothing_outputs.assign(state.inference.face_entries.size(), std::nullopt);
}

}  // namespace zv::retouch_preview
