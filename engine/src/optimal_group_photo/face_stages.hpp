#pragma once

// The per-face work of one decoded group photo: every detected face runs
// through crop, refine, prep and gpu enrich, each stage on a thread of its
// own joined by bounded channels, crop and prep spreading over the shared
// pools. The calling thread collects one outcome per face and assembles the
// photo's result in face order.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "optimal_group_photo/face_stage_records.hpp"
#include "optimal_group_photo/face_stage_steps.hpp"

namespace zv::optimal_group_photo {

struct FaceStagesInput {
  std::vector<FaceDetection> faces;  // photo coordinates, after detection and the size filter
  std::shared_ptr<const Rgb8Image> photo;
  std::string path;
  PhotoReporter reporter;  // may be empty
  ProgressRange range;
  float min_face_quality = 0.4f;  // 0 or less: no quality gate
  bool detect_closed_eyes = false;
  float closed_eye_threshold = 0.9f;
  uint64_t task_id = 0;
  // Copied into the result.
  float detector_scale = 1;
  bool tiled = false;
  double detect_ms = 0;
};

struct PhotoFaceResult {
  std::vector<FaceDetection> kept_faces;     // Done faces, in face order
  std::vector<std::vector<float>> embeddings;  // one per kept face
  bridge::OgpEyeBatchOutput eye_batch;
  uint32_t det_faces = 0;
  uint32_t kept = 0;
  float detector_scale = 1;
  bool tiled = false;
  uint64_t pipeline_faces = 0;
  double detect = 0;     // ms, from the caller
  double crop_wall = 0;  // ms, the crop dispatcher's wall time
  double refine = 0, prep_sum = 0, embed = 0, lm106 = 0, eye = 0;  // ms totals
};

// With the registry's models. Errors: "任务已取消" (after all four stage
// threads ended), "人脸流水线未完成: outcome {k}/{n} faces_done {d}" when
// faces were lost, and for a stage thread that ended abnormally
// "裁剪线程异常退出", "refine 线程异常退出", "预处理线程异常退出" or
// "GPU enrich 线程异常退出". A face that fails inside a stage is only left out.
Result<PhotoFaceResult> run_face_stages(FaceStagesInput input);
// The same with the given steps (scripted in tests).
Result<PhotoFaceResult> run_face_stages(FaceStagesInput input, std::shared_ptr<FaceStageSteps> steps);

}  // namespace zv::optimal_group_photo
