#include "common/inference/neighbour_graph.hpp"

#include <gtest/gtest.h>

namespace zv::face_cluster {
namespace {

TEST(NeighbourGraph, LinksSimilarPairsSymmetrically) {
  // 0-1 and 0-2 similar, 1-2 not.
  const std::vector<std::vector<float>> f = {{1, 1, 0}, {1, 0.6f, 0}, {1, 1.4f, 0.3f}};
  const Adjacency a = par_neighbour_lists(f, 0.95);
  EXPECT_EQ(a, (Adjacency{{1, 2}, {0}, {0}}));
}

TEST(NeighbourGraph, EdgeCases) {
  EXPECT_TRUE(par_neighbour_lists({}, 0.5).empty());
  EXPECT_EQ(par_neighbour_lists({{1, 2}}, 0.5), Adjacency{{}});
  // A zero vector links nothing; an exactly equal similarity links.
  EXPECT_EQ(par_neighbour_lists({{0, 0}, {1, 0}, {1, 0}}, 1.0), (Adjacency{{}, {2}, {1}}));
  // Different lengths compare their common prefix; an empty one has no norm.
  EXPECT_EQ(par_neighbour_lists_for_features({{1, 0, 5}, {1, 0}, {}}, 0.1), (Adjacency{{1}, {0}, {}}));
}

TEST(NeighbourGraph, ParallelMatchesOrderOfSerialLinking) {
  std::vector<std::vector<float>> f;
  for (int i = 0; i < 200; ++i) f.push_back({1.0f, static_cast<float>(i % 7) * 0.01f});
  const Adjacency a = par_neighbour_lists(f, 0.99999);
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_TRUE(std::is_sorted(a[i].begin(), a[i].end()));
    for (size_t j : a[i]) EXPECT_NE(std::find(a[j].begin(), a[j].end(), i), a[j].end());
  }
  EXPECT_EQ(a[0].size(), 200u / 7);  // same residue 0: indices 7, 14, ..., 196
}

}  // namespace
}  // namespace zv::face_cluster
