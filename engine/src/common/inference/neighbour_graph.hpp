#pragma once

// Face-similarity graph of a clustering run: faces i and j are linked when
// the cosine similarity of their feature vectors is at least the threshold.
// Each returned list holds the linked faces; links are symmetric.

#include <cstddef>
#include <vector>

namespace zv::face_cluster {

using Adjacency = std::vector<std::vector<size_t>>;

// Features of one batch, all of the same length.
Adjacency par_neighbour_lists(const std::vector<std::vector<float>>& features, double threshold);
// Features that may differ in length: pairs compare their common prefix.
Adjacency par_neighbour_lists_for_features(const std::vector<std::vector<float>>& features, double threshold);

}  // namespace zv::face_cluster
