#pragma once

// One image of a face batch on the producer side: decode within the budget,
// hash, optional salient-subject mask, detection, the face filters, chips
// and the quality gate; one message to the embedding thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/image/decoded_image.hpp"
#include "common/inference/model_handle.hpp"
#include "face_cluster/detection_progress.hpp"
#include "face_cluster/face_batch.hpp"
#include "face_cluster/preprocess_budget.hpp"

namespace zv::face_cluster::service {

inline constexpr float kMinFaceSide = 48;

struct FaceProducerContext {
  DetectionProgress* progress = nullptr;  // none for the target-person batch
  uint64_t task_id = 0;
  std::shared_ptr<preprocess_budget::DecodeBudget> budget;
  PipelineTiming* timing = nullptr;
  bool saliency_on = false;
  std::optional<ModelHandle> saliency_model;
  float quality_threshold = 0.3f;
  ModelHandle detector;
  ModelHandle quality_model;
  float saliency_threshold = 0.5f;
  bool keep_largest_face = false;
  float detect_threshold = 0.5f;
  bool whole_image_fallback = false;
  std::atomic<uint64_t>* images_sent = nullptr;
  std::function<void(const std::string&, const DecodedImage&)> on_decoded;  // FaceBatchOptions::on_decoded
};

// At most one message is sent; none when the task is already cancelled.
void process_face_image(const FaceProducerContext& ctx, const std::string& path, const FaceSender& sender);

// The filters of one image's detections, in order. `mask` values at each
// face centre must reach the saliency threshold; with the saliency switch,
// faces under a tenth of the largest area go.
struct SaliencyMaskView {
  uint32_t width = 0, height = 0;
  const float* values = nullptr;
};
struct FilterInputs {
  uint32_t width = 0, height = 0;
  const SaliencyMaskView* mask = nullptr;
  bool saliency_on = false;
  float saliency_threshold = 0.5f;
  bool keep_largest_face = false;
  bool whole_image_fallback = false;
};
std::vector<FaceDetectionCore> filter_faces(std::vector<FaceDetectionCore> faces, const FilterInputs& in,
                                            const std::string& path);

// The quality gate: kept when q >= t, or when q > 0.1, the detector was sure
// (score > 0.8) and the detection threshold was low (<= 0.40001).
bool passes_quality(float q, float threshold, float score, float detect_threshold);

// Tiled detection for photos whose long side is over 6000 and more than
// 16:9 elongated.
bool is_tiled(uint32_t width, uint32_t height);

}  // namespace zv::face_cluster::service
