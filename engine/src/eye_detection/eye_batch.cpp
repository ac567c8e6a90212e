#include "eye_detection/eye_batch.hpp"

#include <algorithm>

#include "api/operation_registry.hpp"
#include "common/inference/progress/progress_posts.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "eye_detection/eye_batch_faces.hpp"
#include "eye_detection/image_eye_states.hpp"

namespace zv::eye_detection {

optimal_group_photo::ResultSlot<std::vector<bridge::OgpEyeBatchOutput>>& eye_batch_slot() {
  static optimal_group_photo::ResultSlot<std::vector<bridge::OgpEyeBatchOutput>> slot("eye batch",
                                                                                      "无 OGP 闭眼批量检测结果");
  return slot;
}

std::vector<bridge::OgpEyeBatchOutput> run_eye_batch(const std::vector<bridge::OgpEyeBatchInput>& inputs,
                                                     const bridge::StreamSink& sink, float threshold) {
  const uint64_t n = inputs.size();
  const float t = sanitize_closed_threshold(threshold);
  progress::post_ogp_eye_batch_progress(sink, n, 0, "共 " + std::to_string(n) + " 张照片要检测闭眼");
  EyeBatchFaces faces(inputs, sink, t);
  // One task per thread of the pool, each taking faces until none are left.
  parallel_rows(size_t(std::max(parallel_threads(), 1)), [&](size_t, size_t) { faces.work(); });
  return faces.take_outputs();
}

Status detect_ogp_eye_state_batch_with_progress(std::vector<bridge::OgpEyeBatchInput> inputs,
                                                bridge::ProgressSink<bridge::ClusterProgress> sink, float threshold) {
  if (inputs.empty()) {
    eye_batch_slot().store({});
    progress::post_ogp_eye_batch_progress(sink, 0, 0, "无照片可检查");
    return ok_status();
  }
  eye_batch_slot().store(run_eye_batch(inputs, sink, threshold));
  return ok_status();
}

Result<std::vector<bridge::OgpEyeBatchOutput>> take_ogp_eye_state_batch_result() { return eye_batch_slot().take(); }

}  // namespace zv::eye_detection

ZV_OPERATION_WORK(detect_ogp_eye_state_batch_with_progress, zv::eye_detection::detect_ogp_eye_state_batch_with_progress);
ZV_OPERATION_WORK(take_ogp_eye_state_batch_result, zv::eye_detection::take_ogp_eye_state_batch_result);
