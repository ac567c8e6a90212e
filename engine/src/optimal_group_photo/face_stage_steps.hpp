#pragma once

// The work the per-face stages do on one face, apart from the threads,
// channels and permits that carry it: cutting the tile, re-detection, chip
// and tensor, quality gate and embedding, 106 landmarks and the eye check.
// `registry_face_stage_steps` takes the models from the model registry; the
// stage tests drive the same threads with scripted steps.

#include <memory>
#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "optimal_group_photo/face_stage_records.hpp"

namespace zv::optimal_group_photo {

struct ChipTensor {
  face_cluster::Rgba32fImage chip;
  FloatTensor tensor;
};

// An embedding, or a face the quality gate refused.
struct EmbedVerdict {
  bool refused = false;
  std::vector<float> embedding;
};

inline constexpr const char* kRecognitionMissingText = "人脸识别模型未加载";
inline constexpr float kRefineScoreThreshold = 0.4f;

// Called from the stage threads and pool jobs of many photos at once.
class FaceStageSteps {
 public:
  virtual ~FaceStageSteps() = default;

  // The face's square tile (crop stage, and the re-crop of gpu enrich).
  // Error "ROI 裁剪参数无效" for a photo without pixels.
  virtual Result<RoiCrop1024> crop_tile(const Rgb8Image& photo, const FaceDetection& face) = 0;
  // Re-detects the face in its tile, in place; false when the detector is
  // not loaded (the face untouched).
  virtual bool refine(const RoiCrop1024& tile, FaceDetection& face, FaceIndex index, const std::string& path) = 0;
  // Chip and recognition tensor; "人脸识别模型未加载" without the model.
  virtual Result<ChipTensor> chip(const RoiCrop1024& tile, const FaceDetection& face) = 0;
  // Quality gate (when face_quality is loaded and min_quality > 0), then the
  // embedding; "人脸识别模型未加载" without the recognition model.
  virtual Result<EmbedVerdict> embed(const PreparedWork& work, float min_quality, const std::string& path,
                                     FaceIndex index) = 0;

  // Looked up once per photo.
  virtual bool has_landmarks() const = 0;
  // Adds 106 points in place; the model's error otherwise.
  virtual Status enrich_landmarks(const RoiCrop1024& tile, FaceDetection& face) = 0;
  virtual bool eye_check_possible() const = 0;
  virtual eye_detection::FaceEyeState eye_state(const FaceDetection& face, const Rgb8Image& photo,
                                                const RoiCrop1024* tile, float threshold) = 0;
};

// The models of the registry. Looks up landmark_106 and, only when
// `detect_closed_eyes` is on, eye_classifier and face_mesh, with a warning
// for each one missing; face_detection, face_recognition and face_quality are
// looked up per face.
std::shared_ptr<FaceStageSteps> registry_face_stage_steps(bool detect_closed_eyes);

}  // namespace zv::optimal_group_photo
