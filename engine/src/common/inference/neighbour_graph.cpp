#include "common/inference/neighbour_graph.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

namespace zv::face_cluster {
namespace {

// Runs body(i) for i in [0, n) on a few threads; each i writes only its own slot.
template <typename Body>
void parallel_for(size_t n, Body body) {
  const size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), std::max<size_t>(n, 1));
  if (threads <= 1 || n < 64) {
    for (size_t i = 0; i < n; ++i) body(i);
    return;
  }
  std::vector<std::thread> pool;
  for (size_t t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      for (size_t i = t; i < n; i += threads) body(i);  // interleaved: early rows have more pairs
    });
  }
  for (auto& th : pool) th.join();
}

Adjacency neighbour_lists(const std::vector<std::vector<float>>& f, double threshold) {
  const size_t n = f.size();
  std::vector<float> norm(n);
  parallel_for(n, [&](size_t i) {
    float sum = 0;
    for (float v : f[i]) sum += v * v;
    norm[i] = std::sqrt(sum);
  });
  std::vector<std::vector<size_t>> forward(n);
  parallel_for(n, [&](size_t i) {
    if (norm[i] == 0) return;
    for (size_t j = i + 1; j < n; ++j) {
      if (norm[j] == 0) continue;
      const size_t len = std::min(f[i].size(), f[j].size());
      float dot = len == 0 ? -0.0f : 0.0f;
      for (size_t k = 0; k < len; ++k) dot += f[i][k] * f[j][k];
      const float similarity = dot / (norm[j] * norm[i]);
      if (threshold <= static_cast<double>(similarity)) forward[i].push_back(j);  // NaN never links
    }
  });
  Adjacency adjacency(n);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j : forward[i]) {
      adjacency[i].push_back(j);
      adjacency[j].push_back(i);
    }
  }
  return adjacency;
}

}  // namespace

Adjacency par_neighbour_lists(const std::vector<std::vector<float>>& features, double threshold) {
  return neighbour_lists(features, threshold);
}

Adjacency par_neighbour_lists_for_features(const std::vector<std::vector<float>>& features, double threshold) {
  return neighbour_lists(features, threshold);
}

}  // namespace zv::face_cluster
