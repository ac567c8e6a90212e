/*
 * Adds landmarks to the faces of a stored result by reopening its photo and cutting a tile per
 * face. A missing model or unreadable photo fails the whole call, whereas a failure on one face
 * leaves that face unchanged.
 */
#include "optimal_group_photo/face_result_landmarks.hpp"

#include <utility>

#include "api/operation_registry.hpp"
#include "common/image/crops/face_crop_1024.hpp"
#include "common/image/image_decode.hpp"
#include "common/inference/model_registry.hpp"
#include "optimal_group_photo/face_landmarks_106.hpp"

namespace zv::optimal_group_photo {

Result<bridge::ImageFaceResult> enrich_image_face_result_landmarks(bridge::ImageFaceResult result) {
  // Returns before the model and photo are looked up, so an empty result succeeds without either.
  if (result.faces.empty()) return result;
  auto model = model_registry::get_model_handle("landmark_106");
  if (!model || model->kind != ModelKind::Landmark106 || !model->slot) return make_error("106关键点模型未加载");
  auto image = image_utils::open_image(result.path);
  if (!image.ok()) return image.error();
  for (bridge::FaceDetection& face : result.faces) {
    auto tile = image_utils::crop_face_square_1024(*image, face.box);
    if (!tile.ok()) continue;
    // Enrichment may write box points before it fails; working on a copy keeps them out of the
    // result.
    bridge::FaceDetection enriched = face;
    if (enrich_face_landmarks_106(*model, *tile, enriched).ok()) face = std::move(enriched);
  }
  return result;
}

}  // namespace zv::optimal_group_photo

ZV_OPERATION_WORK(ogp_enrich_image_face_result_with_landmarks106,
                  zv::optimal_group_photo::enrich_image_face_result_landmarks);
