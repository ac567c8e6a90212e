#pragma once

// The bodies of a photo's four stage threads (crop, refine, prep, gpu
// enrich) and the contexts they own. Each context holds channel ends and
// shared references only, so a thread left to end by itself never reaches
// into the frame that started it. A body returns once its input has closed
// and been drained; dropping its context then closes its sending ends, which
// ends the next stage in turn.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "optimal_group_photo/face_stage_records.hpp"
#include "optimal_group_photo/face_stage_steps.hpp"

namespace zv::optimal_group_photo {

inline constexpr size_t kStageChannelCapacity = 12;
inline constexpr size_t kStagePermits = 12;

struct CropContext {
  std::vector<FaceDetection> faces;
  std::shared_ptr<const Rgb8Image> photo;
  ChannelSender<CroppedFace> out;
  ChannelReceiver<Permit> permits;
  std::shared_ptr<FaceStageSteps> steps;
  uint64_t task_id = 0;
};

struct RefineContext {
  ChannelReceiver<CroppedFace> in;
  ChannelSender<RefinedFace> out;
  ChannelSender<FaceOutcome> outcomes;
  ChannelSender<Permit> permits;  // crop permits, one back per message
  std::shared_ptr<PhotoStageShared> shared;
  std::shared_ptr<const std::string> path;
  std::shared_ptr<FaceStageSteps> steps;
  uint64_t task_id = 0;
};

struct PrepContext {
  ChannelReceiver<RefinedFace> in;
  ChannelSender<PreparedFace> out;
  ChannelReceiver<Permit> permits;
  std::shared_ptr<PhotoStageShared> shared;
  std::shared_ptr<FaceStageSteps> steps;
  uint64_t task_id = 0;
};

struct EnrichContext {
  ChannelReceiver<PreparedFace> in;
  ChannelSender<FaceOutcome> outcomes;
  ChannelSender<Permit> permits;  // prep permits, one back per face
  std::shared_ptr<PhotoStageShared> shared;
  std::shared_ptr<const Rgb8Image> photo;
  std::shared_ptr<const std::string> path;
  std::shared_ptr<FaceStageSteps> steps;
  uint64_t task_id = 0;
  float min_face_quality = 0;
  float closed_eye_threshold = 0;
  bool eye_check_possible = false;
  bool detect_closed_eyes = false;
};

// Hands each face, permit by permit (waiting 50 ms at a time so a cancel is
// seen), to a crop job on "ogp-crop"; faces not handed out get no outcome.
// Returns its wall time in milliseconds.
double crop_dispatcher(CropContext ctx);
// Re-detects each cropped face in its tile and passes it on; finishes
// skipped faces itself.
Unit refine_faces(RefineContext ctx);
// Hands each refined face, permit by permit, to a prep job on "ogp-prep";
// a cancelled import sends the skipped form instead.
Unit prep_dispatcher(PrepContext ctx);
// Quality gate, embedding, 106 landmarks, head pose and eye state of each
// prepared face; every message ends in one outcome and one returned permit.
Unit embed_faces(EnrichContext ctx);

}  // namespace zv::optimal_group_photo
