#include "eye_detection/eye_batch.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <semaphore>
#include <string>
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

// Photos of one batch whose pixels are held at once, whatever the number of
// workers: a photo is whole only while its faces are cut, and the models then
// run on the cut faces alone, so a few open photos keep every worker busy.
constexpr std::ptrdiff_t kOpenBatchPhotos = 3;
using OpenPhotoSlots = std::counting_semaphore<kOpenBatchPhotos>;

class OpenPhotoSlot {
 public:
  explicit OpenPhotoSlot(OpenPhotoSlots& slots) : slots_(slots) { slots_.acquire(); }
  ~OpenPhotoSlot() { slots_.release(); }
  OpenPhotoSlot(const OpenPhotoSlot&) = delete;
  OpenPhotoSlot& operator=(const OpenPhotoSlot&) = delete;

 private:
  OpenPhotoSlots& slots_;
};

// The photo's decoded pixels (8-bit RGB) held in the engine's decode budget
// while its faces are cut, after one of the batch's open-photo slots; a
// header that cannot be read fails the decode at once and reserves nothing.
class PhotoDecodeHold {
 public:
  PhotoDecodeHold(const std::string& path, OpenPhotoSlots& slots) : slot_(slots) {
    if (auto size = image_utils::image_dimensions(path)) {
      bytes_ = decode_budget::acquire(uint64_t(size->first) * size->second * 3);
    }
  }
  ~PhotoDecodeHold() { decode_budget::release(bytes_); }
  PhotoDecodeHold(const PhotoDecodeHold&) = delete;
  PhotoDecodeHold& operator=(const PhotoDecodeHold&) = delete;

 private:
  OpenPhotoSlot slot_;
  uint64_t bytes_ = 0;
};

// What detect_eye_state_for_faces gives for the photo, with the photo dropped
// before the models run. A photo without boxes is only probed: it takes no
// slot and reserves nothing.
Result<bridge::EyeStateWithFaceMinOpenResult> judge_batch_photo(const bridge::OgpEyeBatchInput& input,
                                                                float threshold, OpenPhotoSlots& slots) {
  if (input.faceBoxes.empty()) return detect_eye_state_for_faces(input.path, {}, nullptr, threshold);
  Result<CutBoxFaces> cut = [&] {
    const PhotoDecodeHold hold(input.path, slots);
    return cut_box_faces(input.path, input.faceBoxes);
  }();
  // The photo's freed blocks stay in the worker thread's own arena; hand back
  // their pages so the worker does not keep them beside its cut faces.
  system::release_free_heap();
  if (!cut) return cut.error();
  return judge_cut_faces(*cut, threshold);
}

bridge::OgpEyeBatchOutput failed_photo(std::string path, std::string error) {
  bridge::OgpEyeBatchOutput out;
  out.path = std::move(path);
  out.error = std::move(error);
  return out;
}

bridge::OgpEyeBatchOutput eye_batch_photo(const bridge::OgpEyeBatchInput& input, const bridge::StreamSink& sink,
                                          float threshold, uint64_t n, BatchCounters& counters,
                                          OpenPhotoSlots& slots) {
  const uint64_t number = counters.started.fetch_add(1) + 1;
  progress::post_ogp_eye_batch_progress(
      sink, n, counters.done.load(),
      "正在检测第 " + format_progress_counter(std::min(number, n), n) + " 张照片是否闭眼");
  bridge::OgpEyeBatchOutput out;
  auto result = judge_batch_photo(input, threshold, slots);
  if (result) {
    out.path = input.path;
    out.eyeState = std::move(result->eyeState);
    out.faceMinEyeOpen = std::move(result->faceMinEyeOpen);
    out.faceClosedEyes = std::move(result->faceClosedEyes);
  } else {
    log::warn(kEyeServiceTarget, "[ogp] eye batch 单张失败 " + input.path + ": " + result.message());
    out = failed_photo(input.path, result.message());
  }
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
  OpenPhotoSlots slots(kOpenBatchPhotos);
  system::return_large_blocks_on_free();
  std::vector<bridge::OgpEyeBatchOutput> outputs(inputs.size());
  parallel_rows(inputs.size(), [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) outputs[i] = eye_batch_photo(inputs[i], sink, t, n, counters, slots);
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
