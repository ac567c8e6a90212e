#pragma once

// Clustering of photo faces together with the target persons' embeddings:
// one cluster per target person found, then one unclassified cluster of
// every other face (last); faces and images in no cluster are dropped and
// the faces renumbered.

#include <vector>

#include "common/result.hpp"
#include "zorvik/bridge/records.hpp"

namespace zv::face_cluster::service {

struct TargetClustering {
  std::vector<bridge::FaceCluster> clusters;
  std::vector<bridge::ImageFaceResult> kept;
};

Result<TargetClustering> cluster_with_targets(double similarity_threshold,
                                              const std::vector<std::vector<float>>& targets,
                                              const std::vector<bridge::ImageFaceResult>& results);

}  // namespace zv::face_cluster::service
