/*
 * Filters a photo's detected faces in one pass: each face is cut to a chip, using its five points
 * when it has landmarks, then scored by the registered quality model and either moved to the
 * result or logged and dropped. An error in cutting or scoring counts as a pass, so only an actual
 * score can remove a face.
 */
#include "smart_pick/face_gate.hpp"

#include "common/inference/model_registry.hpp"
#include "common/log/log.hpp"
#include "face_cluster/face_tile_refine.hpp"
#include "face_cluster/image_rgb8_f32.hpp"
#include "face_cluster/quality.hpp"
#include "smart_pick/log_text.hpp"

namespace zv::smart_pick::analysis {

std::vector<bridge::FaceDetection> faces_passing_quality(const Rgb8Image& photo,
                                                         std::vector<bridge::FaceDetection> faces,
                                                         const std::string& path) {
  const auto model = model_registry::get_model_handle(face_cluster::quality::kModelId);
  // The model's kind is checked before its slot is used for scoring; on this path the list is
  // returned unchanged.
  if (!model || model->kind != ModelKind::FaceQuality || !model->slot || faces.empty()) return faces;
  std::vector<bridge::FaceDetection> kept;
  kept.reserve(faces.size());
  for (size_t i = 0; i < faces.size(); ++i) {
    bridge::FaceDetection& f = faces[i];
    std::optional<face_cluster::face_align::FivePoints> five;
    if (f.landmarks) five = face_cluster::five_points(*f.landmarks);
    auto chip = face_cluster::image_rgb8_f32::face_chip_f32(photo, f.box, five);
    // A failed chip becomes a failed score, so the single check below covers both errors and reads
    // the score only when there is one.
    auto q = chip.ok() ? face_cluster::quality::assess_face_quality(*model->slot, face_cluster::quality::drop_alpha(*chip))
                       : Result<float>(chip.error());
    if (!q.ok() || face_cluster::service::quality_gate(*q, kMinFaceQuality, f.score, true)) {
      kept.push_back(std::move(f));
      continue;
    }
    if (log::enabled(log::Level::Info, kAnalysisTarget))
      log::info(kAnalysisTarget, "[smart_pick_face] path=" + path + " face[" + std::to_string(i) + "] scrfd_conf=" +
                                     fixed(f.score, 3) + " quality=" + fixed(*q, 3) + " 未过人脸质量门槛，不参与模糊判断");
  }
  return kept;
}

}  // namespace zv::smart_pick::analysis
