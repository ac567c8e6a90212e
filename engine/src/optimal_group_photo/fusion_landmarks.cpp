/*
 * Turns a detected face into the point sets that masks and crops are built from: first its 106
 * points, then the refined points of the expression model. Only the refined result goes through
 * the shared landmark cache. A caller that asks for the 106 points directly runs the model on each
 * call when the face brings no list of exactly 106. Errors return before the insert, so a face
 * that failed is tried again on the next call.
 */
#include "optimal_group_photo/fusion_landmarks.hpp"

#include <cstdio>

#include "common/image/crops/face_crop_1024.hpp"
#include "common/inference/model_registry.hpp"
#include "common/log/log.hpp"
#include "live_portrait/chain/lp_landmark.hpp"
#include "optimal_group_photo/composition_records.hpp"
#include "optimal_group_photo/face_landmarks_106.hpp"
#include "optimal_group_photo/fusion_layers.hpp"

namespace zv::optimal_group_photo {

Result<Points106> landmarks_106_for_fusion(const bridge::FaceDetection& face, std::string_view label,
                                           const Rgb8Image& image) {
  const std::string name(label);
  if (face.landmarks && face.landmarks->densePoints && face.landmarks->densePoints->size() == 106) {
    log::debug(kOgpLogTarget, "[ogp_fuse_trace] landmarks: " + name + " source=cached_106");
    Points106 out;
    out.reserve(106);
    for (const auto& [x, y] : *face.landmarks->densePoints) out.push_back({x, y});
    return out;
  }
  log::debug(kOgpLogTarget, "[ogp_fuse_trace] landmarks: " + name + " source=landmark_106_model (无缓存 106)");
  auto model = model_registry::get_model_handle("landmark_106");
  if (!model || model->kind != ModelKind::Landmark106 || !model->slot)
    return make_error(name + "：无 106 点缓存且 landmark_106 未加载（启动时应已加载 antelope 关键点模型）");
  auto tile = image_utils::crop_face_square_1024(image, face.box);
  if (!tile) return tile.error();
  bridge::FaceDetection work = face;
  // The copy loses a dense list of the wrong length, 105 points for example, so the points read
  // back below cannot be the old ones. The caller's face stays as it was.
  if (work.landmarks) work.landmarks->densePoints.reset();
  auto enriched = enrich_face_landmarks_106(*model, *tile, work);
  if (!enriched) return enriched.error();
  Points106 out;
  out.reserve(106);
  for (const auto& [x, y] : *work.landmarks->densePoints) out.push_back({x, y});
  return out;
}

std::string lp_landmark_key(const std::string& path, const bridge::FaceDetection& face, const Rgb8Image& image) {
  // Pictures without a file share the empty path and stamp: only their
  // pixels tell one from another.
  std::string source;
  if (path.empty()) {
    char digest[24];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(base_pixels_digest(image)));
    source = std::string("pixels:") + digest;
  } else {
    source = path + "|" + stamp_text(file_stamp(path));
  }
  // Landmarks are pixel positions, so the picture size keeps those found on a scaled copy apart
  // from those found on the same photo at another size.
  return source + "|" + face_cache_key(face) + "|" + std::to_string(image.width) + "x" + std::to_string(image.height);
}

Result<LpLandmarks> lp_landmarks_cached(const std::string& path, const bridge::FaceDetection& face,
                                        const Rgb8Image& image, std::string_view label) {
  const std::string key = lp_landmark_key(path, face, image);
  LandmarkCache& cache = init_landmark_cache();
  if (auto hit = cache.get(key)) {
    if (log::enabled(log::Level::Trace, kOgpLogTarget))
      log::write(log::Level::Trace, kOgpLogTarget, "[ogp][lp_landmark] cache hit " + std::string(label) + " " + key);
    return std::move(*hit);
  }
  auto lm106 = landmarks_106_for_fusion(face, label, image);
  if (!lm106) return lm106.error();
  LpLandmarks result = live_portrait::refine_crop_landmarks(std::move(*lm106), label, image);
  // Reached only with 106 points in hand: a missing model or a failed crop has already returned
  // and leaves no entry.
  cache.put(key, result);
  return result;
}

}  // namespace zv::optimal_group_photo
