#pragma once

// The similarity rows of clustering, computed exactly as the plain loop does
// (each dot product summed in f32 in index order, then divided by both norms)
// but many pairs at a time: features are packed in blocks of faces so one
// pass over a position feeds independent sums, and tiles of rows reuse a
// block while it sits in cache. Only features of one common length qualify.

#include <cstddef>
#include <vector>

#include "common/inference/neighbour_graph.hpp"

namespace zv::face_cluster::clustering {

inline constexpr size_t kRowLanes = 32;

struct PackedFeatures {
  size_t count = 0, dim = 0;
  std::vector<float> blocks;  // per block of kRowLanes faces: dim x kRowLanes, zero-padded
  std::vector<float> norms;
};

// None of the features may differ in length from the first.
PackedFeatures pack_features(const std::vector<std::vector<float>>& features);

// The later faces j > i linked to face i, ascending.
std::vector<size_t> row_neighbours(const PackedFeatures& packed, const std::vector<std::vector<float>>& features,
                                   size_t i, double threshold);

// All rows on the machine's threads, made symmetric; equal to
// face_cluster::par_neighbour_lists on the same input.
Adjacency neighbour_lists(const std::vector<std::vector<float>>& features, double threshold);

}  // namespace zv::face_cluster::clustering
