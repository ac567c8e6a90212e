/*
 * Workers share one ImportBatchState: each takes an index from its atomic counter, waits for a
 * decode permit, runs the photo through RAW development, opening and analysis, and stores the
 * result in the slot with the same index. Failures, exceptions and cancellation become texts in
 * that slot, so one bad photo does not end the worker. Progress goes out through PhotoProgress,
 * whose final post also raises the batch's done count. The flag behind that final post belongs to
 * the worker's loop, so the import and the worker's exception handler share it and count the photo
 * once between them. Cancellation is polled between steps.
 */
#include "optimal_group_photo/import_worker.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>

#include "common/image/image_decode.hpp"
#include "common/image/image_paths.hpp"
#include "common/image/raw/raw_develop.hpp"
#include "common/log/log.hpp"
#include "common/system/panic_text.hpp"
#include "common/system/system_flags.hpp"
#include "common/system/system_info.hpp"
#include "face_cluster/task_registry.hpp"
#include "optimal_group_photo/progress_ticker.hpp"
#include "optimal_group_photo/stage_pool.hpp"

namespace zv::optimal_group_photo {

namespace budget_ns = face_cluster::preprocess_budget;
using face_cluster::service::is_task_cancelled;

namespace {

// A step whose share of the progress bar is no longer than this runs without a ticker, as there is
// nothing to move through.
constexpr double kTinySpan = 1e-9;

// The room left above b is tested before adding, because the unsigned sum would wrap to a small
// number. With a at 5 below the maximum and b = 10, the result is the maximum.
uint64_t saturating_add(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

// The posts of one photo; the final one counts the photo done, once.
class PhotoProgress {
 public:
  // The state and the flag are held by reference and must outlive this object; the path is its
  // own.
  PhotoProgress(ImportBatchState& state, std::string path, std::atomic<bool>& final_posted)
      : state_(state), path_(std::move(path)), final_posted_(final_posted) {}

  // The done count is only read here, so a running photo's posts may show a count that other
  // workers have raised meanwhile.
  void post(std::string_view stage, std::string_view message, double fraction) const {
    send(stage, message, fraction, state_.done_count.load());
  }
  void post_final(std::string_view stage, std::string_view message) const {
    // The exchange lets just the first final post through; a later one for the same photo is
    // dropped and not counted.
    if (final_posted_.exchange(true)) return;
    // fetch_add returns the count before the addition, hence the + 1: the third photo to end reads
    // 2 and posts 3. Taking the number from the same atomic step gives each final post its own
    // count.
    send(stage, message, 1.0, state_.done_count.fetch_add(1) + 1);
  }
  const std::string& path() const { return path_; }

 private:
  void send(std::string_view stage, std::string_view message, double fraction, uint32_t done) const {
    // Without a sink no record is built, but post_final has already raised the count by then.
    if (!state_.post) return;
    bridge::OgpImportImageProgress p;
    p.path = path_;
    p.stage = std::string(stage);
    p.message = std::string(message);
    // NaN is caught first because std::clamp would hand it back: its comparisons with NaN are
    // false.
    p.fraction = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
    p.totalImages = state_.total;
    p.doneImages = done;
    state_.post(p);
  }

  ImportBatchState& state_;
  std::string path_;
  std::atomic<bool>& final_posted_;
};

ImportSlot cancelled_ending(const PhotoProgress& progress, const std::string& open_path) {
  progress.post_final("failed", "已取消");
  return cancelled_photo_result(open_path);
}

// Develops the RAW source unless its working JPEG is already there whole: a
// cut or empty one (an earlier run that died while writing) is developed again.
Status develop_raw_working_file(const std::string& raw, const std::string& working, const PhotoProgress& progress,
                                double span) {
  constexpr const char* kMessage = "正在解析RAW文件";
  progress.post("raw", kMessage, 0);
  auto develop = [&]() -> Status {
    std::error_code ec;
    // A failed existence check puts its error in ec and returns false, so the file is then
    // developed as if it were absent.
    if (std::filesystem::exists(working, ec) && image_utils::jpeg_file_decodes_whole(working)) return ok_status();
    auto r = image_utils::develop_raw_to_jpeg_file(raw, working, 92);
    if (!r.ok()) return r.error();
    return ok_status();
  };
  Status outcome = ok_status();
  if (span > kTinySpan) {
    // The ticker lives in this inner scope only, so it is destroyed before the closing post at the
    // full span. The outcome is declared outside to survive it.
    ProgressTicker ticker([&](double f) { progress.post("raw", kMessage, f); }, 0, span);
    outcome = develop();
  } else {
    outcome = develop();
  }
  progress.post("raw", kMessage, span);
  return outcome;
}

// A size that cannot be read is reported as 0 and does not fail the photo.
uint64_t file_size_of(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : uint64_t(size);
}

}  // namespace

// 12.345 with one decimal gives "12.3". The buffer limits the text to 63 characters; snprintf cuts
// anything longer.
std::string fixed_decimals(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// The sizes come from the member inputs, since the parameter has been moved from by then. This
// relies on inputs being declared before slots and total, as members are initialised in
// declaration order.
ImportBatchState::ImportBatchState(std::vector<bridge::OgpImportPipelineImageInput> in, bool closed_eyes)
    : inputs(std::move(in)),
      slots(inputs.size()),
      range(import_progress_range(closed_eyes)),
      total(uint32_t(inputs.size())),
      detect_closed_eyes(closed_eyes) {}

ProgressRange import_progress_range(bool detect_closed_eyes) {
  return detect_closed_eyes ? ProgressRange{0.08, 0.12, 0.8} : ProgressRange{0.1, 0.15, 0.75};
}

// A 6000 × 4000 photo asks for 24,000,000 × 20 = 480,000,000 bytes, plus the fixed 120,606,720, so
// 600,606,720 in all. A missing or zero side makes the product useless, and the estimate from the
// path is used.
uint64_t photo_decode_request(const bridge::OgpImportPipelineImageInput& input) {
  uint64_t estimate;
  if (input.sourceWidth && input.sourceHeight && *input.sourceWidth != 0 && *input.sourceHeight != 0) {
    const uint64_t pixels = uint64_t(*input.sourceWidth) * *input.sourceHeight;
    // Dividing the limit by 20 tests for overflow without performing the multiplication that would
    // wrap.
    estimate = pixels > std::numeric_limits<uint64_t>::max() / 20 ? std::numeric_limits<uint64_t>::max() : pixels * 20;
  } else {
    estimate = budget_ns::estimate_decode_bytes(input.path);
  }
  return saturating_add(estimate, kPhotoFixedBytes);
}

// Both halves of the slot carry the same path, so a failed photo can still be matched to its input
// in either of them.
ImportSlot failed_photo_result(const std::string& result_path, const std::string& error) {
  ImportSlot slot;
  slot.face.path = result_path;
  slot.face.error = error;
  slot.eye = empty_eye_output(result_path);
  return slot;
}

ImportSlot cancelled_photo_result(const std::string& result_path) {
  return failed_photo_result(result_path, kCancelledText);
}

bridge::OgpEyeBatchOutput empty_eye_output(const std::string& path) {
  bridge::OgpEyeBatchOutput out;
  out.path = path;
  return out;
}

std::string import_thread_name(size_t index) { return pool_thread_name(kImportPoolName, index); }

std::string import_perf_line(const std::string& progress_path, uint32_t width, uint32_t height,
                             const PhotoFaceResult& r, double decode_ms, double face_pipeline_ms, double total_ms) {
  // At least 1, so the per-face figures of a photo without faces do not divide by zero. With 4
  // faces, a refine time of 90 ms prints as 90 in total and 22.5 per face.
  const double faces = double(std::max<uint64_t>(r.pipeline_faces, 1));
  const auto ms = [](double v) { return fixed_decimals(v, 0); };
  const auto per = [&](double v) { return fixed_decimals(v / faces, 1); };
  return "[ogp 导入][perf] " + file_name_of(progress_path) + " " + std::to_string(width) + "x" +
         std::to_string(height) + " det_faces=" + std::to_string(r.pipeline_faces) +
         " kept=" + std::to_string(r.kept_faces.size()) + " gpu=" + (system::onnx_gpu_enabled() ? "true" : "false") +
         " crop_w=" + std::to_string(crop_pool_threads(system::logical_processor_count())) +
         " prep_w=" + std::to_string(prep_pool_threads(system::physical_core_count())) + " | decode=" + ms(decode_ms) +
         " detect=" + ms(r.detect) + " crop_wall=" + ms(r.crop_wall) + " refine=" + ms(r.refine) +
         " prep_sum=" + ms(r.prep_sum) + " embed=" + ms(r.embed) + " lm106=" + ms(r.lm106) + " eye=" + ms(r.eye) +
         " | per_face refine=" + per(r.refine) + " embed=" + per(r.embed) + " lm106=" + per(r.lm106) +
         " eye=" + per(r.eye) + " | face_pipeline=" + ms(face_pipeline_ms) + " total=" + ms(total_ms);
}

// Runs one photo from start to final post. Each return path posts a final record first, and
// expected failures come back as a slot with an error text; exceptions are left to import_worker.
ImportSlot import_photos(const bridge::OgpImportPipelineImageInput& input, ImportBatchState& state,
                         std::atomic<bool>& final_posted) {
  const auto start = std::chrono::steady_clock::now();
  const PhotoProgress progress(state, input.path, final_posted);
  const double base = state.range.base;
  // The results carry this path, while progress posts and warnings carry input.path; the two
  // differ when a working copy is given.
  const std::string open_path = input.workingPath.value_or(input.path);
  const auto cancelled = [&] { return is_task_cancelled(state.task_id); };

  double raw_end = 0;
  if (cancelled()) return cancelled_ending(progress, open_path);
  if (input.workingPath && image_utils::is_camera_raw_path(input.path)) {
    // A RAW source gives the first half of the base share to developing and the second to opening:
    // with a base of 0.1, developing ends at 0.05. Other photos keep raw_end at 0, and opening
    // gets the whole share.
    raw_end = base * 0.5;
    const Status developed = develop_raw_working_file(input.path, open_path, progress, raw_end);
    if (!developed.ok()) {
      log::warn(kImportTarget, "[ogp 导入] RAW 解析失败 " + input.path + ": " + developed.message());
      progress.post_final("failed", "RAW 解析失败，已跳过");
      return failed_photo_result(open_path, "RAW 解析失败: " + developed.message());
    }
  }
  if (cancelled()) return cancelled_ending(progress, open_path);

  progress.post("started", "正在打开照片", raw_end);
  const auto open_start = std::chrono::steady_clock::now();
  // A placeholder error that both branches below replace; it is declared here so the result
  // outlives the ticker's scope.
  Result<DecodedImage> opened = make_error("");
  const double span = base - raw_end;
  if (span > kTinySpan) {
    ProgressTicker ticker([&](double f) { progress.post("started", "正在读取照片", f); }, raw_end, span);
    opened = image_utils::open_image(open_path);
  } else {
    opened = image_utils::open_image(open_path);
  }
  progress.post("started", "正在读取照片", base);
  const double decode_ms = ms_since(open_start);
  if (!opened.ok()) {
    log::warn(kImportTarget, "[ogp 导入] 打开照片失败 " + input.path + ": " + opened.message());
    progress.post_final("failed", "照片打不开，已跳过");
    return failed_photo_result(open_path, "打开照片失败: " + opened.message());
  }
  const uint64_t file_size = file_size_of(open_path);
  if (cancelled()) return cancelled_ending(progress, open_path);

  // The size is read now because the image is moved into the analyser's input just below.
  const uint32_t width = opened->width, height = opened->height;
  PhotoFacesInput faces_in;
  faces_in.photo = std::move(*opened);
  faces_in.path = open_path;
  // The callback refers to the local progress object, so it may be called only while this function
  // is running.
  faces_in.reporter = [&progress](std::string_view stage, std::string_view message, double fraction) {
    progress.post(stage, message, fraction);
  };
  faces_in.range = state.range;
  faces_in.min_face_quality = state.min_face_quality;
  faces_in.detect_closed_eyes = state.detect_closed_eyes;
  faces_in.closed_eye_threshold = state.closed_eye_threshold;
  faces_in.task_id = state.task_id;
  const auto faces_start = std::chrono::steady_clock::now();
  Result<PhotoFaceResult> analysed = state.analyse(std::move(faces_in));
  const double face_pipeline_ms = ms_since(faces_start);

  ImportSlot slot;
  slot.face.path = open_path;
  slot.face.imageWidth = width;
  slot.face.imageHeight = height;
  slot.face.fileSize = file_size;
  if (!analysed.ok()) {
    // A cancellation noticed inside the analyser arrives as an ordinary error and is told apart by
    // its text alone. An analyser that worded it differently would have it logged and reported as
    // a failure.
    if (analysed.message() == kCancelledText) return cancelled_ending(progress, open_path);
    log::warn(kImportTarget, "[ogp 导入] 人脸处理失败 " + input.path + ": " + analysed.message());
    progress.post_final("failed", "处理失败");
    slot.face.error = "找人脸失败: " + analysed.message();
    slot.eye = empty_eye_output(open_path);
    return slot;
  }
  PhotoFaceResult& r = *analysed;
  slot.face.detectDiag = bridge::OgpImportDetectDiag{r.det_faces, r.kept, r.tiled, r.detector_scale};
  // A cancellation after the analysis keeps the faces, embeddings and diagnostics already found,
  // but the error text marks the photo as cancelled and the eye output is left empty.
  if (cancelled()) {
    progress.post_final("failed", "已取消");
    slot.face.faces = std::move(r.kept_faces);
    slot.face.embeddings = std::move(r.embeddings);
    slot.face.error = kCancelledText;
    slot.eye = empty_eye_output(open_path);
    return slot;
  }
  // The line is built before the moves below, because it reads the number of kept faces from the
  // vector that is about to be emptied.
  const std::string perf = import_perf_line(input.path, width, height, r, decode_ms, face_pipeline_ms, ms_since(start));
  slot.face.faces = std::move(r.kept_faces);
  slot.face.embeddings = std::move(r.embeddings);
  slot.eye = std::move(r.eye_batch);
  progress.post_final("completed", "已完成");
  log::info(kImportTarget, perf);
  return slot;
}

void import_worker(ImportBatchState& state) {
  const uint64_t n = state.inputs.size();
  for (;;) {
    // Each index goes to exactly one worker. The counter runs past n by one for each worker that
    // stops: 3 photos and 2 workers leave it at 5.
    const uint64_t i = state.next_index.fetch_add(1);
    if (i >= n) return;
    const bridge::OgpImportPipelineImageInput input = state.inputs[i];
    const std::string result_path = input.workingPath.value_or(input.path);
    const uint64_t amount = photo_decode_request(input);
    std::optional<ImportSlot> slot;
    // Declared outside the try block so the handler sees whether the import had already made its
    // final post.
    std::atomic<bool> final_posted{false};
    if (is_task_cancelled(state.task_id)) {
      slot = cancelled_photo_result(result_path);
    } else {
      PhotoProgress(state, input.path, final_posted).post("queued", "排队等待", 0);
      // Without a budget an empty permit stands in and the photo goes ahead at once. No permit
      // from the budget is treated as a cancellation.
      auto permit = state.budget ? state.budget->acquire(amount, true, state.task_id)
                                 : std::optional<budget_ns::DecodePermit>(budget_ns::DecodePermit());
      if (!permit) {
        slot = cancelled_photo_result(result_path);
      } else {
        try {
          slot = import_photos(input, state, final_posted);
        } catch (...) {
          // The exception's text is taken inside the handler, where std::current_exception still
          // refers to it.
          const std::string text = system::panic_payload_text(std::current_exception());
          log::error(kImportTarget, "[ogp 导入] 处理图片异常，已跳过: " + result_path + " | " + text);
          // Without a final record the batch's count would never reach its total.
          PhotoProgress(state, input.path, final_posted).post_final("failed", "处理异常");
          slot = failed_photo_result(result_path, "处理异常: " + text);
        }
        // Success and exception both arrive here, since the handler above does not rethrow. The
        // permit is therefore given back before the next photo is taken.
        if (state.budget) budget_ns::refresh_decode_budget(*state.budget);
        permit->release();
      }
    }
    // The lock covers only the move into the slot; the photo's long work has been done without it.
    std::lock_guard<std::mutex> lock(state.slots_mu);
    state.slots[i] = std::move(slot);
  }
}

}  // namespace zv::optimal_group_photo
