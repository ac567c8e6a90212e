#pragma once

// No person appears twice in one photo: clusters holding two faces of one
// photo are split by first fit, then all clusters are ordered by size and
// renumbered.

#include <string>
#include <vector>

#include "zorvik/bridge/records.hpp"

namespace zv::ogp_clustering {

std::vector<bridge::FaceCluster> split_same_photo_clusters(std::vector<bridge::FaceCluster> clusters,
                                                           const std::vector<float>& confidences,
                                                           const std::vector<bridge::FaceDetection>& detections,
                                                           const std::vector<std::string>& photo_paths);

}  // namespace zv::ogp_clustering
