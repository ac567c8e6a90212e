// The text-recognition operations of the bridge.
#include "api/operation_registry.hpp"
#include "common/inference/progress/progress_posts.hpp"
#include "face_cluster/ocr/ocr_batch.hpp"
#include "face_cluster/ocr/run_det_rec.hpp"

namespace {

zv::Result<std::vector<std::string>> ocr_detect(std::string path, bool fast) {
  return zv::ocr::ocr_detect_image(path, fast);
}

// The empty callback means no progress is reported, and this variant goes through detect_batch
// rather than the storing function.
zv::Result<std::vector<std::string>> ocr_detect_batch(std::vector<std::string> paths, bool fast) {
  return zv::ocr::detect_batch(paths, fast, {});
}

zv::Result<std::vector<std::string>> ocr_detect_batch_with_progress(
    std::vector<std::string> paths, bool fast, zv::bridge::ProgressSink<zv::bridge::OcrBatchProgress> sink) {
  // The lambda refers to this call's own sink, so it must not be used after detect_batch_and_store
  // has returned.
  return zv::ocr::detect_batch_and_store(paths, fast, [&sink](uint32_t done, uint32_t total) {
    zv::progress::post_ocr_batch_progress(sink, done, total);
  });
}

// Taking empties the slot: a second call without a new stored batch in between fails with "no OCR
// batch result".
zv::Result<std::vector<std::string>> get_last_ocr_detect_batch_result() { return zv::ocr::take_last_batch(); }

}  // namespace

ZV_OPERATION_WORK(ocr_detect, ocr_detect);
ZV_OPERATION_WORK(ocr_detect_batch, ocr_detect_batch);
ZV_OPERATION_WORK(ocr_detect_batch_with_progress, ocr_detect_batch_with_progress);
ZV_OPERATION_WORK(get_last_ocr_detect_batch_result, get_last_ocr_detect_batch_result);
