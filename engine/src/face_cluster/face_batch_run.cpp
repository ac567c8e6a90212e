#include "face_cluster/face_batch_run.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>

#include "api/operation_registry.hpp"
#include "common/inference/model_registry.hpp"
#include "common/log/log.hpp"
#include "common/system/panic_text.hpp"
#include "common/system/system_flags.hpp"
#include "common/system/system_info.hpp"
#include "face_cluster/detection.hpp"
#include "face_cluster/quality.hpp"
#include "face_cluster/saliency.hpp"
#include "common/system/working_set.hpp"
#include "face_cluster/clustering.hpp"
#include "face_cluster/cluster_result_slot.hpp"
#include "face_cluster/face_producer.hpp"
#include "face_cluster/pipeline_timing.hpp"
#include "face_cluster/recognition.hpp"
#include "face_cluster/same_photo_split.hpp"
#include "face_cluster/task_registry.hpp"
#include "face_cluster/log_numbers.hpp"

namespace zv::face_cluster::service {

namespace {

using bridge::ClusterProgress;
using bridge::ClusterResult;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

using log_numbers::two;

std::optional<ModelHandle> handle_of(const char* id, ModelKind kind) {
  auto h = model_registry::get_model_handle(id);
  if (!h || h->kind != kind || !h->slot) return std::nullopt;
  return h;
}

ClusterProgress item(std::string stage, uint64_t current, uint64_t total, double fraction, std::string message) {
  return ClusterProgress{std::move(stage), current, total, fraction, std::move(message)};
}

}  // namespace

ClusterResult summary_of(const ClusterResult& r) {
  ClusterResult s;
  s.success = r.success;
  s.message = r.message;
  s.totalImages = r.totalImages;
  s.totalFaces = r.totalFaces;
  s.stats.totalFaces = r.stats.totalFaces;
  return s;
}

FaceModels face_models() {
  return {handle_of(detection::kModelId, ModelKind::FaceDetection),
          handle_of(recognition::kModelId, ModelKind::FaceRecognition),
          handle_of(quality::kModelId, ModelKind::FaceQuality), handle_of(saliency::kModelId, ModelKind::Saliency)};
}

size_t batch_pool_threads() {
  return preprocess_budget::pool_threads(system::onnx_gpu_enabled(), system::logical_processor_count(),
                                         system::physical_core_count());
}

void mark_isolated_clusters(std::vector<bridge::FaceCluster>& clusters,
                            const std::vector<bridge::ImageFaceResult>& results) {
  std::vector<const std::string*> face_paths;
  std::map<std::string, const std::vector<uint64_t>*> hashes;
  for (const auto& r : results) {
    for (size_t i = 0; i < r.faces.size(); ++i) face_paths.push_back(&r.path);
    if (r.perceptualHash && r.perceptualHash->size() == 4) hashes[r.path] = &*r.perceptualHash;
  }
  for (auto& c : clusters) {
    std::set<std::string> paths;
    for (uint64_t m : c.faceIndices) {
      if (m < face_paths.size()) paths.insert(*face_paths[m]);
    }
    const size_t d = paths.size();
    if (d == 0 || d >= 6) {
      c.isIsolated = false;
      continue;
    }
    bool isolated = true;
    for (auto a = paths.begin(); isolated && a != paths.end(); ++a) {
      for (auto b = std::next(a); isolated && b != paths.end(); ++b) {
        const auto ha = hashes.find(*a), hb = hashes.find(*b);
        if (ha == hashes.end() || hb == hashes.end()) {
          isolated = false;
          break;
        }
        int bits = 0;
        for (size_t w = 0; w < 4; ++w) bits += std::popcount((*ha->second)[w] ^ (*hb->second)[w]);
        isolated = bits < 6;
      }
    }
    c.isIsolated = isolated;
  }
}

float score_threshold_or(std::optional<float> value, float fallback) {
  if (!value || std::isnan(*value)) return fallback;
  return std::clamp(*value, 0.0f, 1.0f);
}

Result<ClusterResult> run_face_batch(const std::vector<std::string>& paths, double similarity_threshold,
                                     bool keep_largest_face, const bridge::ProgressSink<ClusterProgress>& sink,
                                     const FaceBatchOptions& o) {
  FaceTaskGuard guard = register_task(kFaceClusteringTask);
  const uint64_t task = guard.id();
  const auto total_clock = Clock::now();
  const uint64_t n = paths.size();
  const bool enable = o.enable_saliency_detection.value_or(false);
  const float sal_threshold = score_threshold_or(o.saliency_threshold, 0.5f);
  const float quality_threshold = score_threshold_or(o.face_quality_threshold, 0.3f);
  const float detect_threshold = score_threshold_or(o.face_detect_score_threshold, 0.5f);
  const bool skip = o.skip_clustering.value_or(false);
  log::info(kServiceTarget, "显著性参数: resolved_enable=" + std::string(enable ? "true" : "false") +
                                ", resolved_thresh=" + two(sal_threshold) + ", det_score=" + two(detect_threshold));

  const FaceModels models = face_models();
  if (!models.complete()) {
    ClusterResult missing;
    missing.message = kModelsMissing;
    return missing;
  }
  const auto& detector = models.detector;
  const auto& recognizer = models.recognizer;
  const auto& quality_model = models.quality;
  const auto& saliency_model = models.saliency;
  if (enable && !saliency_model) log::warn(kServiceTarget, "显著性检测未启用（模型未加载），将跳过显著性检测");

  log::info(kServiceTarget, "========== 开始批量处理 " + std::to_string(n) + " 张图片，阈值: " +
                                two(similarity_threshold) + " ==========");
  const auto post = [&sink](const ClusterProgress& p) { sink.post(p); };
  post(item("detecting", 0, n, 0.0, "正在处理 1 / " + std::to_string(std::max<uint64_t>(n, 1)) + " 张"));
  const auto detect_clock = Clock::now();

  const size_t pool = batch_pool_threads();
  const preprocess_budget::DecodePlan plan = preprocess_budget::plan_parallel_decode();
  PipelineTiming timing;
  DetectionProgress progress(post, n);
  std::atomic<uint64_t> sent{0};
  FaceProducerContext ctx;
  ctx.progress = &progress;
  ctx.task_id = task;
  ctx.budget = std::make_shared<preprocess_budget::DecodeBudget>(plan.budget_bytes);
  ctx.timing = &timing;
  ctx.saliency_on = enable && saliency_model.has_value();
  ctx.saliency_model = saliency_model;
  ctx.quality_threshold = quality_threshold;
  ctx.detector = *detector;
  ctx.quality_model = *quality_model;
  ctx.saliency_threshold = sal_threshold;
  ctx.keep_largest_face = keep_largest_face;
  ctx.detect_threshold = detect_threshold;
  ctx.whole_image_fallback = o.use_whole_image_if_no_face.value_or(false);
  ctx.on_decoded = o.on_decoded;
  ctx.images_sent = &sent;

  PlainConsumerInputs consumer;
  SlotPtr recognition_slot = recognizer->slot;
  consumer.embed = [recognition_slot](const FloatTensor& t) { return recognition::embed_faces(*recognition_slot, t); };
  consumer.timing = &timing;
  consumer.embed_units = &progress.embed_units;
  consumer.post_detection_progress = [&progress] { report_detection_progress(progress); };
  consumer.n = n;
  consumer.task_id = task;
  auto results = run_face_pipeline(
      n, pool, [&](size_t i, const FaceSender& sender) { process_face_image(ctx, paths[i], sender); },
      [&](FaceReceiver receiver) { return face_embed_consumer(std::move(receiver), consumer); });
  if (!results.ok()) return results.error();
  restore_input_order(*results, paths);

  if (is_task_cancelled(task)) {
    log::info(kServiceTarget, "任务 #" + std::to_string(task) + " 已取消，跳过聚类阶段");
    post(item("cancelled", 0, n, 0.0, "已取消"));
    ClusterResult cancelled;
    cancelled.message = "已取消";
    cancelled.totalImages = n;
    store_cluster_result(cancelled);
    return cancelled;
  }
  std::vector<bridge::ImageFaceResult>& images = *results;
  uint64_t faces = 0;
  for (const auto& r : images) faces += r.faces.size();
  const double detect_s = seconds(detect_clock);
  log::info(kServiceTarget, "========== 检测阶段完成 | 总耗时: " + two(detect_s) + "s | " + std::to_string(n) +
                                " 张图片，" + std::to_string(faces) + " 个人脸 | 平均: " +
                                two(detect_s / double(std::max<uint64_t>(n, 1))) + "s/张 ==========");
  pipeline_timing::log_detection_breakdown(timing, "分片", detect_s, n, faces, system::onnx_gpu_enabled(), pool);
  ClusterResult stored;
  stored.success = true;
  stored.totalImages = n;
  if (faces == 0) {
    post(item("completed", n, n, 1.0, "未检测到人脸"));
    stored.imageResults = std::move(images);
    ClusterResult reply = summary_of(stored);
    store_cluster_result(std::move(stored));
    return reply;
  }
  stored.totalFaces = faces;
  if (skip) {
    log::info(kServiceTarget, "========== 跳过聚类 | " + std::to_string(n) + " 张图 " + std::to_string(faces) +
                                  " 张脸（仅检测+提特征）==========");
    post(item("completed", n, n, 1.0, "完成：" + std::to_string(n) + " 张照片，" + std::to_string(faces) + " 张脸"));
    stored.stats.totalFaces = faces;
    stored.imageResults = std::move(images);
    ClusterResult reply = summary_of(stored);
    store_cluster_result(std::move(stored));
    system::trim_working_set();
    log::info(kServiceTarget, "========== 批量处理完成（无聚类）| 总耗时: " + two(seconds(total_clock)) + "s | " +
                                  std::to_string(n) + " 张图片，" + std::to_string(faces) + " 个人脸 ==========");
    return reply;
  }
  log::info(kServiceTarget, "========== 开始聚类阶段 | " + std::to_string(faces) + " 个人脸 ==========");
  post(item("clustering", 0, faces, 0.85, "正在分片…"));
  const auto cluster_clock = Clock::now();
  std::vector<bridge::FaceCluster> clusters;
  {
    std::vector<std::vector<float>> features;
    std::vector<float> confidences;
    std::vector<bridge::FaceDetection> detections;
    std::vector<std::string> owners;
    for (const auto& r : images) {
      for (size_t i = 0; i < r.faces.size(); ++i) {
        features.push_back(r.embeddings[i]);
        confidences.push_back(r.faces[i].score);
        detections.push_back(r.faces[i]);
        owners.push_back(r.path);
      }
    }
    post(item("clustering", 0, faces, 0.86, "正在分片…"));
    auto grouped = clustering::cluster_faces(similarity_threshold, features, confidences, detections, owners);
    if (!grouped.ok()) return grouped.error();
    clusters = ogp_clustering::split_same_photo_clusters(std::move(*grouped), confidences, detections, owners);
  }
  post(item("clustering", faces / 2, faces, 0.9, "正在分片…"));
  mark_isolated_clusters(clusters, images);
  post(item("clustering", faces, faces, 0.94, "正在分片…"));
  for (auto& c : clusters) c.isUnassigned = false;
  const uint64_t count = clusters.size();
  stored.stats = clustering::compute_cluster_stats(clusters);
  const double cluster_s = seconds(cluster_clock);
  log::info(kServiceTarget, "========== 聚类阶段完成 | 总耗时: " + two(cluster_s) + "s | 结果: " +
                                std::to_string(count) + " 个聚类 ==========");
  post(item("clustering", faces, faces, 0.98, "正在分片…"));
  post(item("completed", n, n, 1.0,
            "完成：" + std::to_string(n) + " 张照片，" + std::to_string(faces) + " 张脸，" + std::to_string(count) +
                " 组"));
  log::info(kServiceTarget, "========== 批量处理完成 | 总耗时: " + two(seconds(total_clock)) + "s | " +
                                std::to_string(n) + " 张图片，" + std::to_string(faces) + " 个人脸，" +
                                std::to_string(count) + " 个聚类 ==========");
  pipeline_timing::log_overall(std::chrono::duration<double>(detect_s), std::chrono::duration<double>(cluster_s),
                               Clock::now() - total_clock, faces, count);
  stored.totalClusters = count;
  stored.imageResults = std::move(images);
  stored.clusters = std::move(clusters);
  ClusterResult reply = summary_of(stored);
  store_cluster_result(std::move(stored));
  system::trim_working_set();
  return reply;
}

namespace {

// The job's side of the plain batch: a failed or faulted run leaves its
// failure in the slot.
template <typename Run>
Result<ClusterResult> guarded_batch(Run run) {
  try {
    auto r = run();
    if (!r.ok()) store_failed_cluster_result(r.message());
    return r;
  } catch (...) {
    const std::string text = "分片处理异常: " + system::panic_payload_text(std::current_exception());
    store_failed_cluster_result(text);
    return make_error(text);
  }
}

Result<ClusterResult> batch_process_with_progress(std::vector<std::string> paths, double threshold, bool keep_largest,
                                                  bridge::ProgressSink<ClusterProgress> sink,
                                                  std::optional<bool> enable_saliency,
                                                  std::optional<float> saliency_threshold,
                                                  std::optional<bool> whole_image,
                                                  std::optional<float> quality_threshold,
                                                  std::optional<float> detect_threshold,
                                                  std::optional<bool> skip_clustering) {
  const FaceBatchOptions o{enable_saliency,   saliency_threshold, whole_image,
                           quality_threshold, detect_threshold,   skip_clustering};
  return guarded_batch([&] { return run_face_batch(paths, threshold, keep_largest, sink, o); });
}

uint64_t cancel_all_face_tasks() { return cancel_tasks_of_type(kFaceClusteringTask); }

}  // namespace

}  // namespace zv::face_cluster::service

ZV_OPERATION_WORK(batch_process_with_progress, zv::face_cluster::service::batch_process_with_progress);
ZV_OPERATION_WORK(cancel_all_face_tasks, zv::face_cluster::service::cancel_all_face_tasks);
