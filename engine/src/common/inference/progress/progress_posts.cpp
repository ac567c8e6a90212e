/*
 * Turns the progress of batches and imports into the bridge's records and posts them to the
 * caller's sink. Batch figures are bounded in separate record functions that need no sink, while
 * the import posts share a counter of finished images through their context.
 */
#include "common/inference/progress/progress_posts.hpp"

#include <algorithm>
#include <cmath>

#include "bridge/progress.hpp"

namespace zv::progress {
namespace {

bridge::ProgressSink<bridge::ClusterProgress> cluster_sink(const bridge::StreamSink& sink) {
  return bridge::ProgressSink<bridge::ClusterProgress>(sink);
}

double clamp01(double x) { return x > 0 ? (x < 1 ? x : 1) : 0; }  // NaN gives 0

void post_import(const ImportImageProgressContext& image, std::string_view stage, std::string_view message,
                 double fraction, uint32_t finished) {
  bridge::ProgressSink<bridge::OgpImportImageProgress>(image.sink)
      .post({image.path, std::string(stage), std::string(message), fraction, image.count, finished});
}

}  // namespace

// An empty batch counts as complete, with fraction 1. A count beyond the total is held to it: 12
// of 10 gives 10 and 1.0.
bridge::ClusterProgress ogp_eye_batch_record(uint64_t total, uint64_t done, std::string_view message) {
  const double fraction = total == 0 ? 1.0 : std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
  return {"ogp_eye_batch", std::min(done, total), total, fraction, std::string(message)};
}

std::pair<bridge::ClusterProgress, bridge::ClusterProgress> ogp_export_batch_records(uint64_t total, double fraction) {
  const double x = clamp01(fraction);
  // Rounded up, so a photo that has begun counts: 7 photos at 0.5 give 3.5 and thus 4, beside 50
  // percent.
  const double product = std::ceil(static_cast<double>(total) * x);
  const uint64_t current = product <= 0 ? 0 : std::min(static_cast<uint64_t>(product), total);
  const uint64_t percent = static_cast<uint64_t>(std::clamp(std::round(x * 100.0), 0.0, 100.0));
  return {{"ogp_export_batch", current, total, x, ""}, {"ogp_export_batch_percent", percent, 100, x, ""}};
}

// Passes its figures on unbounded, unlike the batch posts, so the caller keeps them in range.
void post_scene_split_progress(const bridge::StreamSink& sink, uint64_t current, uint64_t total, double fraction,
                               std::string_view message) {
  cluster_sink(sink).post({"fc_scene", current, total, fraction, std::string(message)});
}

void post_ogp_eye_batch_progress(const bridge::StreamSink& sink, uint64_t total, uint64_t done,
                                 std::string_view message) {
  cluster_sink(sink).post(ogp_eye_batch_record(total, done, message));
}

void post_ogp_export_batch_progress(uint64_t total, const bridge::StreamSink& sink, double fraction) {
  auto [batch, percent] = ogp_export_batch_records(total, fraction);
  cluster_sink(sink).post(batch);
  cluster_sink(sink).post(percent);
}

// Reads the counter without raising it; with no counter the count is 0.
void post_ogp_import_image_started(const ImportImageProgressContext& image, double fraction) {
  post_import(image, "started", "正在读取照片", clamp01(fraction), image.finished ? image.finished->load() : 0);
}

void post_ogp_import_image_stage(const ImportImageProgressContext& image, std::string_view stage,
                                 std::string_view message) {
  // Each call counts one more image as finished, so it belongs once at an image's end. The atomic
  // add gives images that finish together different numbers; with no counter the image counts as
  // the first.
  const uint32_t finished = image.finished ? image.finished->fetch_add(1) + 1 : 1;
  post_import(image, stage, message, 1.0, finished);
}

void post_ocr_batch_progress(const bridge::StreamSink& sink, uint32_t done, uint32_t total) {
  bridge::ProgressSink<bridge::OcrBatchProgress>(sink).post({done, total});
}

}  // namespace zv::progress
