#pragma once

// The plain face batch: every face of every photo found, embedded and
// grouped into persons, with progress; the full result waits in the cluster
// result slot.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/stream_sink.hpp"
#include "common/image/decoded_image.hpp"
#include "common/inference/model_handle.hpp"
#include "common/result.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::face_cluster::service {

inline constexpr const char* kModelsMissing = "基础模型未加载，请重启应用完成启动加载";

// A score threshold of the options: absent or NaN gives the fallback, any
// other value is held to 0..1 (a threshold of -inf would keep every
// candidate box as a face).
float score_threshold_or(std::optional<float> value, float fallback);

struct FaceBatchOptions {
  std::optional<bool> enable_saliency_detection;
  std::optional<float> saliency_threshold;
  std::optional<bool> use_whole_image_if_no_face;
  std::optional<float> face_quality_threshold;
  std::optional<float> face_detect_score_threshold;
  std::optional<bool> skip_clustering;
  // Given each photo the batch decoded, on the producer's thread before its
  // faces are sought, so work on the same photos (the pick thumbnails) takes
  // this decode instead of its own; it must not keep the photo.
  std::function<void(const std::string& path, const DecodedImage& photo)> on_decoded;
};

Result<bridge::ClusterResult> run_face_batch(const std::vector<std::string>& image_paths, double similarity_threshold,
                                             bool keep_largest_face,
                                             const bridge::ProgressSink<bridge::ClusterProgress>& sink,
                                             const FaceBatchOptions& options);

// The batch that assigns faces to the given target persons (one embedding
// each); the unclassified faces form the last cluster.
Result<bridge::ClusterResult> run_face_batch_with_targets(const std::vector<std::string>& image_paths,
                                                          const std::vector<std::vector<float>>& targets,
                                                          double similarity_threshold, bool keep_largest_face,
                                                          const bridge::ProgressSink<bridge::ClusterProgress>& sink,
                                                          const FaceBatchOptions& options);

// Marks clusters seen in one photo, or in at most five near-identical photos
// (256-bit hashes under 6 bits apart), as isolated.
void mark_isolated_clusters(std::vector<bridge::FaceCluster>& clusters,
                            const std::vector<bridge::ImageFaceResult>& results);

// Pool size for the thread configuration of a batch.
size_t batch_pool_threads();

// The loaded face models; a handle of another kind counts as missing.
struct FaceModels {
  std::optional<ModelHandle> detector, recognizer, quality, saliency;
  bool complete() const { return detector && recognizer && quality; }
};
FaceModels face_models();

// What a batch's reply carries: the counts, the lists left out.
bridge::ClusterResult summary_of(const bridge::ClusterResult& stored);

}  // namespace zv::face_cluster::service
