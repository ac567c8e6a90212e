// The per-face models a photo's import runs, called directly one after
// another: the anchor the engine's batched face stages are measured against.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/inference/model_registry.hpp"
#include "eye_detection/face_eye_state.hpp"
#include "face_cluster/face_chip.hpp"
#include "face_cluster/face_tile_refine.hpp"
#include "face_cluster/recognition.hpp"
#include "optimal_group_photo/face_landmarks_106.hpp"
#include "optimal_group_photo/head_pose.hpp"

namespace zv::bench {

struct FaceStageModels {
  ModelHandle detector, recognizer, quality, landmarks, eye, mesh;
};

// The registered handles of the face import's models, which must be loaded.
inline FaceStageModels face_stage_models() {
  const auto handle = [](const char* id) { return *model_registry::get_model_handle(id); };
  return {handle("face_detection"), handle("face_recognition"), handle("face_quality"),
          handle("landmark_106"),   handle("eye_classifier"),   handle("face_mesh")};
}

// Face [index] of [photo] (at [path]) through its tile, the refine, the chip
// and the one aligned on the 106 points, the quality gate, the embedding,
// the 106 points, the head pose and the eyes; true when it passes the gate
// and embeds.
inline bool run_face_stages(const FaceStageModels& m, const Rgb8Image& photo, bridge::FaceDetection face,
                            uint32_t index, const std::string& path, float minQuality, float closedEyeThreshold) {
  namespace service = face_cluster::service;
  auto tile = service::crop_square_face_tile(photo, face);
  if (!tile.ok()) return false;
  service::LargeFaceDiag diag;
  service::refine_face_in_roi(*tile, face, *m.detector.slot, 0.4f, diag, index, path);
  auto chip = service::face_chip_from_tile(*tile, face);
  if (!chip.ok()) return false;
  // As the import: the gate judges the detector-aligned chip, recognition
  // reads the one aligned on the 106 points where they agree.
  std::optional<face_cluster::face_align::FivePointDrift> drift;
  auto aligned = optimal_group_photo::face_aligned_by_106(m.landmarks, *tile, face, drift);
  auto steady = aligned.ok() && *aligned ? service::face_chip_from_tile(*tile, **aligned) : chip;
  if (!steady.ok()) return false;
  if (!service::passes_face_quality(*chip, *m.quality.slot, minQuality, path, index, face.score, true, diag))
    return false;
  auto embedding =
      face_cluster::recognition::embed_faces(*m.recognizer.slot, face_cluster::recognition::chips_to_batch(*steady));
  if (!embedding.ok()) return false;
  (void)optimal_group_photo::enrich_face_landmarks_106(m.landmarks, *tile, face);
  (void)optimal_group_photo::head_pose_severities(face);
  (void)eye_detection::detect_face_eye_state_in_tile(face, photo, &*tile, photo.width, photo.height, nullptr,
                                                     *m.eye.slot, m.mesh.slot.get(), closedEyeThreshold);
  return true;
}

}  // namespace zv::bench
