#include "eye_detection/eye_batch.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

#include "api/operation_registry.hpp"
#include "common/image/image_decode.hpp"
#include "common/inference/progress/progress_posts.hpp"
#include "common/log/log.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "common/system/decode_budget.hpp"
#include "common/system/working_set.hpp"
#include "eye_detection/eye_progress.hpp"
#include "eye_detection/face_box_eye_state.hpp"
#include "eye_detection/image_eye_states.hpp"

namespace zv::eye_detection {

namespace {

struct BatchCounters {
  std::atomic<uint64_t> started{0};
  std::atomic<uint64_t> done{0};
};

// The photo's decoded pixels (8-bit RGB) held in the engine's decode budget
// while the photo is judged, so the photos in memory at once are bounded by
// the budget, not by the pool's workers. A photo without boxes is not
// decoded, and a header that cannot be read fails the decode at once: neither
// reserves anything.
class PhotoDecodeHold {
 public:
  explicit PhotoDecodeHold(const bridge::OgpEyeBatchInput& input) {
    if (input.faceBoxes.empty()) return;
    if (auto size = image_utils::image_dimensions(input.path)) {
      bytes_ = decode_budget::acquire(uint64_t(size->first) * size->second * 3);
    }
  }
  ~PhotoDecodeHold() { decode_budget::release(bytes_); }
  PhotoDecodeHold(const PhotoDecodeHold&) = delete;
  PhotoDecodeHold& operator=(const PhotoDecodeHold&) = delete;

 private:
  uint64_t bytes_ = 0;
};

bridge::OgpEyeBatchOutput failed_photo(std::string path, std::string error) {
  bridge::OgpEyeBatchOutput out;
  out.path = std::move(path);
  out.error = std::move(error);
  return out;
}

bridge::OgpEyeBatchOutput eye_batch_photo(const bridge::OgpEyeBatchInput& input, const bridge::StreamSink& sink,
                                          float threshold, uint64_t n, BatchCounters& counters) {
  const uint64_t number = counters.started.fetch_add(1) + 1;
  progress::post_ogp_eye_batch_progress(
      sink, n, counters.done.load(),
      "正在检测第 " + format_progress_counter(std::min(number, n), n) + " 张照片是否闭眼");
  bridge::OgpEyeBatchOutput out;
  {
    const PhotoDecodeHold hold(input);
    auto result = detect_eye_state_for_faces(input.path, input.faceBoxes, nullptr, threshold);
    if (result) {
      out.path = input.path;
      out.eyeState = std::move(result->eyeState);
      out.faceMinEyeOpen = std::move(result->faceMinEyeOpen);
      out.faceClosedEyes = std::move(result->faceClosedEyes);
    } else {
      log::warn(kEyeServiceTarget, "[ogp] eye batch 单张失败 " + input.path + ": " + result.message());
      out = failed_photo(input.path, result.message());
    }
  }
  // The photo's freed blocks stay in the worker thread's own arena; hand back
  // their pages so each worker does not keep them beside its next photo.
  system::release_free_heap();
  const uint64_t done = counters.done.fetch_add(1) + 1;
  progress::post_ogp_eye_batch_progress(sink, n, done,
                                        "已完成 " + format_progress_counter(done, n) + " 张闭眼检测");
  return out;
}

}  // namespace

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
  BatchCounters counters;
  std::vector<bridge::OgpEyeBatchOutput> outputs(inputs.size());
  parallel_rows(inputs.size(), [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) outputs[i] = eye_batch_photo(inputs[i], sink, t, n, counters);
  });
  return outputs;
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
