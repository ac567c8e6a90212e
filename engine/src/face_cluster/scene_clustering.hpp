#pragma once

// Scene labels from one unit-length scene embedding per photo: density
// clustering (one relaxed retry when all is noise), merging of clusters with
// near centroids and attaching of leftover photos. Labels 0, 1, ... by
// cluster size, largest first; -1 for a photo in no scene.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace zv::face_cluster::scene {

inline constexpr const char* kLogTarget = "zorvik_ai_native::face_cluster::dinov2_scene";

struct SceneParams {
  size_t min_cluster_size = 2;
  size_t min_samples = 2;
  float merge_threshold = 0.78f;
  float attach_threshold = 0.55f;
  double p = 0.35;
};

// internal_param is 0.35 + 0.4 x sensitivity; n is the photo count.
SceneParams scene_params(double internal_param, size_t n);

std::vector<int32_t> renumber_by_cluster_size(const std::vector<int32_t>& labels);
std::map<int32_t, std::vector<size_t>> merge_close_clusters(const std::vector<std::vector<float>>& embeddings,
                                                            const std::vector<int32_t>& labels, float threshold);
std::vector<int32_t> attach_noise_images(const std::vector<std::vector<float>>& embeddings,
                                         const std::vector<int32_t>& labels, float threshold);

Result<std::vector<int32_t>> cluster_scene_embeddings(const std::vector<std::vector<float>>& embeddings,
                                                      double internal_param, const std::vector<std::string>& paths);

// File name for logs: "…" and its last 79 characters when longer than 80.
std::string short_file_label(const std::string& path);

}  // namespace zv::face_cluster::scene
