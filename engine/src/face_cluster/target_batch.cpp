// The face batch that looks for given target persons: the plain batch's
// producers without progress units, one embedding thread that reports per
// image, then the mixed clustering.
#include <chrono>
#include <cstdio>

#include "api/operation_registry.hpp"
#include "common/log/log.hpp"
#include "common/system/panic_text.hpp"
#include "common/system/system_flags.hpp"
#include "common/system/working_set.hpp"
#include "face_cluster/cluster_result_slot.hpp"
#include "face_cluster/clustering.hpp"
#include "face_cluster/face_batch_run.hpp"
#include "face_cluster/face_producer.hpp"
#include "face_cluster/recognition.hpp"
#include "face_cluster/target_clustering.hpp"
#include "face_cluster/task_registry.hpp"
#include "face_cluster/log_numbers.hpp"

namespace zv::face_cluster::service {

namespace {

using bridge::ClusterProgress;
using bridge::ClusterResult;
using Clock = std::chrono::steady_clock;

using log_numbers::two;
using log_numbers::since;

}  // namespace

// Runs detection and embedding over all images, then clusters the faces together with the targets.
// A refusal for missing targets or models is an ordinary result carrying a message and is not
// stored. Cancelled, faceless and finished runs are stored in the result slot as well as returned,
// while pipeline and clustering errors are returned only.
Result<ClusterResult> run_face_batch_with_targets(const std::vector<std::string>& paths,
                                                  const std::vector<std::vector<float>>& targets, double threshold,
                                                  bool keep_largest_face,
                                                  const bridge::ProgressSink<ClusterProgress>& sink,
                                                  const FaceBatchOptions& o) {
  // Kept for the whole call: its id goes to the producers and the consumer, and the cancellation
  // check below asks about the same id.
  FaceTaskGuard guard = register_task(kFaceClusteringTask);
  const auto total_clock = Clock::now();
  const uint64_t n = paths.size(), T = targets.size();
  const bool enable = o.enable_saliency_detection.value_or(false);
  const float sal_threshold = score_threshold_or(o.saliency_threshold, 0.5f);
  log::info(kServiceTarget, "显著性参数(目标人物): resolved_enable=" + std::string(enable ? "true" : "false") +
                                ", resolved_thresh=" + two(sal_threshold));
  if (T == 0) {
    ClusterResult refused;
    refused.message = "目标人物特征列表为空";
    return refused;
  }
  const FaceModels models = face_models();
  if (!models.complete()) {
    ClusterResult missing;
    missing.message = kModelsMissing;
    return missing;
  }
  // A missing saliency model is no reason to refuse; the batch goes on without that step.
  if (enable && !models.saliency) log::warn(kServiceTarget, "显著性检测未启用（模型未加载），将跳过显著性检测");
  log::info(kServiceTarget, "========== 开始按目标人物分片处理 | " + std::to_string(n) + " 张图片，" +
                                std::to_string(T) + " 个目标人物，阈值: " + two(threshold) + " ==========");
  const auto post = [&sink](std::string stage, uint64_t current, uint64_t total, double fraction, std::string msg) {
    sink.post(ClusterProgress{std::move(stage), current, total, fraction, std::move(msg)});
  };
  // The max keeps the text sensible for an empty batch, which shows 1 / 1.
  post("detecting", 0, n, 0.0, "正在处理 1 / " + std::to_string(std::max<uint64_t>(n, 1)) + " 张");
  const auto detect_clock = Clock::now();
  const size_t pool = batch_pool_threads();
  log::info(kServiceTarget, "批量处理线程配置 (" + std::string(system::onnx_gpu_enabled() ? "GPU" : "CPU") +
                                "模式): 线程数=" + std::to_string(pool));
  // One context is shared by all producer calls through a reference, so it is filled completely
  // before the pipeline starts.
  FaceProducerContext ctx;
  ctx.task_id = guard.id();
  ctx.budget = std::make_shared<preprocess_budget::DecodeBudget>(preprocess_budget::plan_parallel_decode().budget_bytes);
  // Needs both the request and a loaded model; asking alone does not switch it on.
  ctx.saliency_on = enable && models.saliency.has_value();
  ctx.saliency_model = models.saliency;
  ctx.quality_threshold = score_threshold_or(o.face_quality_threshold, 0.3f);
  // The detector, quality and recognizer models are dereferenced without a test of their own,
  // relying on the complete() check above.
  ctx.detector = *models.detector;
  ctx.quality_model = *models.quality;
  ctx.saliency_threshold = sal_threshold;
  ctx.keep_largest_face = keep_largest_face;
  // Fixed here, unlike the saliency and quality thresholds, which callers can set through the
  // options.
  ctx.detect_threshold = 0.5f;
  ctx.whole_image_fallback = o.use_whole_image_if_no_face.value_or(false);
  ctx.on_decoded = o.on_decoded;
  TargetConsumerInputs consumer;
  SlotPtr recognition_slot = models.recognizer->slot;
  // Captures the slot pointer by value, so the callback shares ownership of the recognition
  // session and does not depend on the local variable.
  consumer.embed = [recognition_slot](const FloatTensor& t) { return recognition::embed_faces(*recognition_slot, t); };
  consumer.post = [&sink](const ClusterProgress& p) { sink.post(p); };
  consumer.n = n;
  consumer.task_id = guard.id();
  // Producers run process_face_image once per index on the pool and send faces to the single
  // consumer, which embeds them. The callbacks refer to ctx, paths, consumer and the sink by
  // reference, so none of them may run after this function returns. The two strings are the
  // messages for a producer or consumer thread that dies.
  auto results = run_face_pipeline(
      n, pool, [&](size_t i, const FaceSender& sender) { process_face_image(ctx, paths[i], sender); },
      [&](FaceReceiver receiver) { return face_embed_consumer_for_targets(std::move(receiver), consumer); },
      {"目标人物聚类预处理线程异常退出", "目标人物聚类推理线程异常退出"});
  if (!results.ok()) return results.error();
  // Parallel producers finish in any order, yet cluster members are numbers counted through the
  // images in sequence. The order has to be restored before clustering so that those numbers
  // follow the caller's paths.
  restore_input_order(*results, paths);
  // Checked after the pipeline because a cancelled run can still return partial results; these are
  // discarded here, and the stored result carries only the message and the image count.
  if (is_task_cancelled(guard.id())) {
    log::info(kServiceTarget, "任务 #" + std::to_string(guard.id()) + " 已取消，跳过混合聚类阶段");
    post("cancelled", 0, n, 0.0, "已取消");
    ClusterResult cancelled;
    cancelled.message = "已取消";
    cancelled.totalImages = n;
    store_cluster_result(cancelled);
    return cancelled;
  }
  uint64_t faces = 0;
  for (const auto& r : *results) faces += r.faces.size();
  log::info(kServiceTarget, "========== 检测阶段完成 | 总耗时: " + two(since(detect_clock)) + "s | " +
                                std::to_string(n) + " 张图片，" + std::to_string(faces) + " 个人脸 ==========");
  ClusterResult stored;
  stored.success = true;
  stored.totalImages = n;
  // No face at all is a success, not an error. The image results are kept, and the clustering,
  // which would have only the targets to work on, is skipped.
  if (faces == 0) {
    post("completed", n, n, 1.0, "未检测到人脸");
    stored.imageResults = std::move(*results);
    // The reply has to be made before stored is moved into the slot.
    ClusterResult reply = summary_of(stored);
    store_cluster_result(std::move(stored));
    return reply;
  }
  log::info(kServiceTarget, "========== 开始混合聚类阶段 | " + std::to_string(T) + " 个目标人物，" +
                                std::to_string(faces) + " 个图片人脸 ==========");
  // The total counts targets and faces, since both go into one clustering: 3 targets and 40 faces
  // show as 0 of 43.
  post("clustering", 0, T + faces, 0.85, "正在分片…");
  const auto cluster_clock = Clock::now();
  auto mixed = cluster_with_targets(threshold, targets, *results);
  // Returns before anything is stored, so the result slot is not touched by a failed clustering.
  if (!mixed.ok()) return mixed.error();
  const uint64_t count = mixed->clusters.size();
  // The count and the statistics read the clusters, so both must come before the move into stored
  // further down.
  stored.stats = clustering::compute_cluster_stats(mixed->clusters);
  log::info(kServiceTarget, "========== 混合聚类阶段完成 | 总耗时: " + two(since(cluster_clock)) + "s | 结果: " +
                                std::to_string(count) + " 个包含目标人物的聚类 ==========");
  post("clustering", T + faces, T + faces, 0.98, "正在分片…");
  post("completed", n, n, 1.0,
       "处理完成：" + std::to_string(n) + " 张图片，" + std::to_string(faces) + " 个人脸，" + std::to_string(count) +
           " 个包含目标人物的聚类");
  log::info(kServiceTarget, "========== 按目标人物分片处理完成 | 总耗时: " + two(since(total_clock)) + "s | " +
                                std::to_string(n) + " 张图片，" + std::to_string(faces) + " 个人脸，" +
                                std::to_string(count) + " 个聚类 ==========");
  // This is the number detected, taken before clustering. The image results below come from the
  // kept list, from which images without a placed face are gone, so the two need not describe the
  // same set.
  stored.totalFaces = faces;
  // Counts every returned cluster, the one for unassigned faces included.
  stored.totalClusters = count;
  stored.clusters = std::move(mixed->clusters);
  stored.imageResults = std::move(mixed->kept);
  ClusterResult reply = summary_of(stored);
  store_cluster_result(std::move(stored));
  // Comes last, once the large buffers have been moved to the slot.
  system::trim_working_set();
  return reply;
}

namespace {

// Entry point for the registered operation. Any exception from the batch is turned into an error
// result here, so callers see failures in one form only.
Result<ClusterResult> batch_process_with_target_persons_progress(
    std::vector<std::string> paths, std::vector<std::vector<float>> targets, double threshold, bool keep_largest,
    bridge::ProgressSink<ClusterProgress> sink, std::optional<bool> enable_saliency,
    std::optional<float> saliency_threshold, std::optional<bool> whole_image, std::optional<float> quality) {
  // Filled by position, so the values must stay in the field order of FaceBatchOptions; a swap
  // between the two optional bool or the two optional float fields would still compile.
  const FaceBatchOptions o{enable_saliency, saliency_threshold, whole_image, quality, std::nullopt, std::nullopt};
  try {
    return run_face_batch_with_targets(paths, targets, threshold, keep_largest, sink, o);
  } catch (...) {
    return make_error("分片处理异常: " + system::panic_payload_text(std::current_exception()));
  }
}

}  // namespace

}  // namespace zv::face_cluster::service

ZV_OPERATION_WORK(batch_process_with_target_persons_progress,
                  zv::face_cluster::service::batch_process_with_target_persons_progress);
