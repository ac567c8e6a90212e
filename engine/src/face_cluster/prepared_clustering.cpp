// Clustering without decoding: prepared image results (with progress and
// the result slot), plain feature entries, one pair of vectors, and the
// embedding of one face box.
#include <chrono>
#include <cstdio>
#include <sstream>

#include "api/operation_registry.hpp"
#include "common/image/image_decode.hpp"
#include "common/inference/model_registry.hpp"
#include "common/log/log.hpp"
#include "common/system/working_set.hpp"
#include "face_cluster/cluster_result_slot.hpp"
#include "face_cluster/clustering.hpp"
#include "face_cluster/face_batch_run.hpp"
#include "face_cluster/face_chip.hpp"
#include "face_cluster/image_rgb8_f32.hpp"
#include "face_cluster/recognition.hpp"
#include "face_cluster/same_photo_split.hpp"
#include "face_cluster/task_registry.hpp"
#include "face_cluster/log_numbers.hpp"

namespace zv::face_cluster::service {

namespace {

using bridge::ClusterProgress;
using bridge::ClusterResult;
using Clock = std::chrono::steady_clock;

using log_numbers::two;
using log_numbers::since;

// Takes the image results by value, because they end up moved into the result slot. The caller
// gets back a light summary without clusters or image results; those are found in the stored copy.
Result<ClusterResult> cluster_from_prepared_image_results(std::vector<bridge::ImageFaceResult> results,
                                                          double threshold,
                                                          bridge::ProgressSink<ClusterProgress> sink) {
  const auto total_clock = Clock::now();
  const uint64_t images = results.size();
  uint64_t faces = 0;
  for (const auto& r : results) faces += r.faces.size();
  std::ostringstream t;
  t << threshold;
  log::info(kServiceTarget, "========== cluster_from_prepared | " + std::to_string(images) + " 张图，" +
                                std::to_string(faces) + " 张脸，阈值 " + t.str() + " ==========");
  // Holds the sink by reference, so it must not outlive this call. The counts are faces while
  // clustering and images once completed.
  const auto post = [&sink](std::string stage, uint64_t current, uint64_t total, double fraction, std::string msg) {
    sink.post(ClusterProgress{std::move(stage), current, total, fraction, std::move(msg)});
  };
  ClusterResult stored;
  stored.success = true;
  stored.totalImages = images;
  // Copied while only the success flag and image count are set, so the returned value never
  // carries the large lists.
  ClusterResult summary = stored;
  // No faces is a success, not an error: the image results are still stored, with no clusters, and
  // the clustering steps are skipped.
  if (faces == 0) {
    post("completed", images, images, 1.0, "未检测到人脸");
    stored.imageResults = std::move(results);
    store_cluster_result(std::move(stored));
    return summary;
  }
  post("clustering", 0, faces, 0.85, "正在分片…");
  const auto stage_clock = Clock::now();
  std::vector<std::vector<float>> features;
  std::vector<float> confidences;
  std::vector<bridge::FaceDetection> detections;
  std::vector<std::string> keys;
  // Builds four parallel lists in which one index names one face: after a first image with 2
  // faces, the second image's faces start at index 2. This needs each image to hold as many
  // embeddings as faces, in the same order. The entries are copied because the results are still
  // read and then stored below.
  for (const auto& r : results) {
    for (const auto& e : r.embeddings) features.push_back(e);
    for (const auto& f : r.faces) {
      confidences.push_back(f.score);
      detections.push_back(f);
      keys.push_back(r.path);
    }
  }
  log::info(kServiceTarget, "特征收集完成，耗时: " + two(since(stage_clock)) + "s");
  post("clustering", 0, faces, 0.86, "正在分片…");
  const auto step = Clock::now();
  auto clusters = clustering::cluster_faces(threshold, features, confidences, detections, keys);
  // On failure nothing is stored and no completed stage is posted; the caller learns of it from
  // the returned error.
  if (!clusters.ok()) return clusters.error();
  log::info(kServiceTarget, "聚类计算完成，耗时: " + two(since(step)) + "s");
  *clusters = ogp_clustering::split_same_photo_clusters(std::move(*clusters), confidences, detections, keys);
  // Half the faces is a fixed milestone for the progress display, not a measured count.
  post("clustering", faces / 2, faces, 0.9, "正在分片…");
  const auto mark = Clock::now();
  // Reads the image results, so it has to run before they are moved into the stored result.
  mark_isolated_clusters(*clusters, results);
  log::info(kServiceTarget, "孤立簇计算完成，耗时: " + two(since(mark)) + "s");
  post("clustering", faces, faces, 0.94, "正在分片…");
  // Taken after the same-photo split, so it counts the final groups, and before the clusters are
  // moved away.
  const uint64_t count = clusters->size();
  stored.stats = clustering::compute_cluster_stats(*clusters);
  log::info(kServiceTarget, "========== cluster_from_prepared 聚类完成 | " + two(since(stage_clock)) + "s | " +
                                std::to_string(count) + " 簇 ==========");
  post("clustering", faces, faces, 0.98, "正在分片…");
  post("completed", images, images, 1.0,
       "完成：" + std::to_string(images) + " 张照片，" + std::to_string(faces) + " 张脸，" + std::to_string(count) +
           " 组");
  log::info(kServiceTarget, "========== cluster_from_prepared 总耗时 " + two(since(total_clock)) + "s | " +
                                std::to_string(images) + " 图 " + std::to_string(faces) + " 脸 " +
                                std::to_string(count) + " 簇 ==========");
  stored.totalFaces = faces;
  stored.totalClusters = count;
  // Last use of both lists: the count, the statistics and the isolation marks must be done by now.
  stored.clusters = std::move(*clusters);
  stored.imageResults = std::move(results);
  store_cluster_result(std::move(stored));
  system::trim_working_set();
  summary.totalFaces = faces;
  summary.stats.totalFaces = faces;
  return summary;
}

Result<std::vector<bridge::FaceCluster>> cluster_face_features_op(std::vector<bridge::FaceFeatureEntry> entries,
                                                                  double threshold) {
  return clustering::cluster_face_features(entries, threshold);
}

// Plain sequential single-precision dot product.
Result<double> calculate_similarity(std::vector<float> a, std::vector<float> b) {
  // The loop runs over the length of the first vector and indexes both, so the lengths must agree.
  if (a.size() != b.size()) return make_error("Length mismatch");
  // Negative zero is the exact neutral element of float addition: it keeps even a first product of
  // -0.0 unchanged, where +0.0 would turn it into +0.0. Two empty vectors therefore give -0.0,
  // which compares equal to 0.
  float sum = -0.0f;
  for (size_t i = 0; i < a.size(); ++i) {
    const float product = a[i] * b[i];
    sum = sum + product;
  }
  // Nothing is normalised here, so the result is a cosine only for unit vectors: (0.6, 0.8) and
  // (0.8, 0.6) give about 0.96.
  return double(sum);
}

Result<std::vector<float>> extract_face_embedding(std::string path, bridge::FaceBox box) {
  auto model = model_registry::get_model_handle(recognition::kModelId);
  // Checked before the image is opened, so a model that is absent, of another kind or without a
  // slot costs no decoding.
  if (!model || model->kind != ModelKind::FaceRecognition || !model->slot) return make_error("人脸识别模型未加载");
  auto decoded = image_utils::open_image(path);
  if (!decoded.ok()) return decoded.error();
  auto chip = image_rgb8_f32::face_chip_f32(to_rgb8(*decoded), box, std::nullopt);
  if (!chip.ok()) return chip.error();
  return recognition::embed_faces(*model->slot, recognition::chips_to_batch(*chip));
}

}  // namespace

}  // namespace zv::face_cluster::service

// The functions above have internal linkage, so they must be registered in this same source file.
ZV_OPERATION_WORK(cluster_from_prepared_image_results, zv::face_cluster::service::cluster_from_prepared_image_results);
ZV_OPERATION_WORK(cluster_face_features, zv::face_cluster::service::cluster_face_features_op);
ZV_OPERATION_WORK(calculate_similarity, zv::face_cluster::service::calculate_similarity);
ZV_OPERATION_WORK(extract_face_embedding, zv::face_cluster::service::extract_face_embedding);
