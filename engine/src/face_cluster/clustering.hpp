#pragma once

// Grouping of embedded faces into persons: faces whose embeddings reach a
// cosine similarity threshold are linked, label propagation settles densely
// linked faces on one label, each label becomes a cluster with a
// representative face, largest clusters first.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "face_cluster/face_points.hpp"

namespace zv::face_cluster::clustering {

inline constexpr const char* kLogTarget = "zorvik_ai_native::face_cluster::clustering";
inline constexpr int kMaxRounds = 30;

using bridge::FaceCluster;

using bridge::ClusterStats;

// One owned face of the `cluster_face_features` form.
using bridge::FaceFeatureEntry;

Result<std::vector<FaceCluster>> cluster_faces(double threshold, const std::vector<std::vector<float>>& features,
                                               const std::vector<float>& confidences,
                                               const std::vector<FaceDetection>& detections,
                                               const std::vector<std::string>& face_index_to_image);

Result<std::vector<FaceCluster>> cluster_face_features(const std::vector<FaceFeatureEntry>& entries, double threshold);

// Labels after at most 30 rounds in a seeded shuffled order; the same input
// always gives the same labels.
std::vector<size_t> propagate_labels(const std::vector<std::vector<size_t>>& neighbours);

FaceCluster build_face_cluster(const std::vector<uint64_t>& members, const std::vector<float>& confidences,
                               const std::vector<FaceDetection>& detections,
                               const std::vector<std::string>& face_index_to_image);

// Position in `members` of the representative face.
size_t pick_representative_face(const std::vector<uint64_t>& members, const std::vector<float>& confidences,
                                const std::vector<FaceDetection>& detections,
                                const std::vector<std::string>& face_index_to_image);

ClusterStats compute_cluster_stats(const std::vector<FaceCluster>& clusters);

}  // namespace zv::face_cluster::clustering
