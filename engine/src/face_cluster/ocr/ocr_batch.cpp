/*
 * Reads the text of a list of photos and returns one JSON text for each, in input order. With
 * several pipelines and photos the work is spread over threads that write to their own result
 * entries; otherwise photos go one by one. A successful batch can also be kept in a process-wide
 * slot behind a mutex, from which it can be taken once.
 */
#include "face_cluster/ocr/ocr_batch.hpp"

#include <atomic>
#include <optional>

#include "common/image/image_decode.hpp"
#include "common/inference/ocr/ocr_loader.hpp"
#include "common/inference/poison_mutex.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "face_cluster/ocr/run_det_rec.hpp"

namespace zv::ocr {
namespace {

// The optional separates "nothing stored" from a stored empty list, which is a valid batch result.
// Access to lines requires holding mu.
struct BatchSlot {
  PoisonMutex mu;
  std::optional<std::vector<std::string>> lines;
};
BatchSlot& last_batch() {
  static BatchSlot slot;
  return slot;
}

Error slot_poisoned() { return make_error(std::string("LAST_OCR_DETECT_BATCH lock: ") + kPoisonedLockText); }

Result<std::vector<std::string>> batch_image_step(const std::string& path, bool fast,
                                                  const std::vector<std::shared_ptr<DetRecPipeline>>& lane,
                                                  size_t index) {
  auto decoded = image_utils::open_image(path);
  if (!decoded.ok()) return decoded.error();
  const Rgb8Image image = limit_ocr_image_size(to_rgb8(*decoded));
  // Overwriting the result releases the decoded photo before recognition starts, so a worker does
  // not hold it beside the limited RGB copy.
  decoded = make_error("");
  auto lines = run_on_lane(image, fast, lane, index);
  if (!lines.ok()) return make_error("OCR detect: " + lines.message());
  return filter_text_boxes(std::move(lines).value(), path);
}

Result<std::vector<std::string>> to_json(const std::vector<std::vector<std::string>>& per_image) {
  std::vector<std::string> out;
  out.reserve(per_image.size());
  for (const auto& lines : per_image) {
    auto json = lines_json(lines);
    if (!json.ok()) return json.error();
    out.push_back(std::move(json).value());
  }
  return out;
}

}  // namespace

Result<std::vector<std::string>> detect_batch(const std::vector<std::string>& paths, bool fast,
                                              const BatchProgress& progress) {
  if (paths.empty()) return std::vector<std::string>{};
  const auto total = uint32_t(paths.size());
  if (progress) progress(0, total);
  const auto lane = model_registry::ocr_engines(fast);
  // Sized up front so that threads can fill separate entries without a lock and without the vector
  // reallocating.
  std::vector<std::vector<std::string>> per_image(paths.size());

  if (lane && lane->size() >= 2 && paths.size() > 1) {
    std::vector<std::optional<Error>> failures(paths.size());
    std::atomic<uint32_t> done{0};
    PoisonMutex progress_mu;
    parallel_rows(paths.size(), [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) {
        Result<std::vector<std::string>> r = make_error("");
        try {
          r = batch_image_step(paths[i], fast, *lane, i);
        } catch (const std::exception& e) {
          r = make_error(std::string("OCR detect: 推理 panic: ") + e.what());
        }
        if (r.ok()) {
          per_image[i] = std::move(r).value();
        } else {
          failures[i] = r.error();
        }
        const uint32_t now = done.fetch_add(1) + 1;
        // The lock keeps progress calls from overlapping, and the poisoned state is read only
        // while holding it. Once the mutex is poisoned, posting stops but recognition goes on.
        auto guard = progress_mu.lock();
        if (!progress_mu.poisoned() && progress) progress(now, total);
      }
    });
    // Scanning by index makes the reported error independent of thread timing: if photo 3 fails
    // before photo 1, the error of photo 1 is still returned.
    for (auto& f : failures) {
      if (f) return *f;
    }
  } else {
    for (size_t i = 0; i < paths.size(); ++i) {
      auto lines = ocr_detect_image(paths[i], fast);
      if (!lines.ok()) return lines.error();
      per_image[i] = std::move(lines).value();
      if (progress) progress(uint32_t(i + 1), total);
    }
  }
  return to_json(per_image);
}

Result<std::vector<std::string>> detect_batch_and_store(const std::vector<std::string>& paths, bool fast,
                                                        const BatchProgress& progress) {
  auto lines = detect_batch(paths, fast, progress);
  // A failed batch returns before the slot is touched, so the previous result stays available. The
  // lock is taken only after recognition, keeping a long batch from blocking a take.
  if (!lines.ok()) return lines;
  auto& slot = last_batch();
  auto guard = slot.mu.lock();
  if (slot.mu.poisoned()) return slot_poisoned();
  // Stores a copy, because the same list is also returned to the caller.
  slot.lines = *lines;
  return lines;
}

Result<std::vector<std::string>> take_last_batch() {
  auto& slot = last_batch();
  auto guard = slot.mu.lock();
  if (slot.mu.poisoned()) return slot_poisoned();
  if (!slot.lines) return make_error("no OCR batch result");
  std::vector<std::string> out = std::move(*slot.lines);
  // Moving the vector out leaves the optional engaged, so without the reset a second take would
  // succeed with leftover contents instead of reporting that there is no result.
  slot.lines.reset();
  return out;
}

}  // namespace zv::ocr
