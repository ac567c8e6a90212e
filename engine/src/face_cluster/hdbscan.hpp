#pragma once

// Density-based clustering of points (HDBSCAN): mutual reachability from
// core distances, its minimum spanning tree, the condensed cluster tree
// and the selection of the most stable clusters (excess of mass).

#include <cstdint>
#include <vector>

#include "common/result.hpp"

namespace zv::face_cluster::hdbscan {

struct Settings {
  size_t min_cluster_size = 5;  // at least 2
  size_t min_samples = 5;       // neighbours of the core distance, the point itself counted
  bool allow_single_cluster = false;
};

// One label per point in point order: 0, 1, ... for cluster members, -1 for
// noise. Euclidean distance; fails when the points differ in length or hold
// values that are not finite.
Result<std::vector<int32_t>> cluster(const std::vector<std::vector<float>>& points, const Settings& settings);

}  // namespace zv::face_cluster::hdbscan
