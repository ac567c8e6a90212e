/*
 * Compares the packed neighbour search with the plain graph builder on random features seeded with
 * duplicates, zero vectors and near copies, then checks single rows and the fallback for unequal
 * lengths. Lists must match exactly, order included.
 */
#include "face_cluster/neighbour_rows.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace zv::face_cluster::clustering {
namespace {

std::vector<std::vector<float>> features(size_t n, size_t dim, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> g(0, 1);
  std::vector<std::vector<float>> out(n, std::vector<float>(dim));
  for (auto& f : out)
    for (auto& v : f) v = g(rng);
  // The order of these passes matters, as later ones overwrite earlier ones. Face 5 copies face 2,
  // face 7 becomes zero and face 11 is face 2 plus noise.
  for (size_t i = 5; i < n; i += 17) out[i] = out[i - 3];  // exact duplicates: similarity at the top
  for (size_t i = 7; i < n; i += 41) std::fill(out[i].begin(), out[i].end(), 0.0f);
  for (size_t i = 11; i < n; i += 23) {  // close neighbours of earlier faces
    for (size_t k = 0; k < dim; ++k) out[i][k] = out[i - 9][k] + 0.3f * g(rng);
  }
  return out;
}

// The similarity of one pair as the plain loop computes it.
float similarity(const std::vector<float>& a, const std::vector<float>& b) {
  float na = 0, nb = 0, dot = 0;
  for (float v : a) na += v * v;
  for (float v : b) nb += v * v;
  for (size_t k = 0; k < a.size(); ++k) dot += a[k] * b[k];
  return dot / (std::sqrt(nb) * std::sqrt(na));
}

TEST(NeighbourRows, SameListsAsThePlainGraphIncludingExactThresholdHits) {
  // Sizes 31, 32 and 33 straddle one block of 32 lanes; 203 fills six blocks and leaves 11 faces
  // in the seventh.
  for (size_t n : {1u, 31u, 32u, 33u, 203u}) {
    const auto f = features(n, 96, uint32_t(n));
    std::vector<double> thresholds = {-2.0, 0.0, 0.2, 0.55, 1.0};
    // A threshold equal to a computed similarity must still link, so a difference in the last bit
    // of rounding could change the list.
    if (n > 20) thresholds.push_back(double(similarity(f[20], f[11])));  // a pair sits exactly on it
    for (double t : thresholds) {
      EXPECT_EQ(neighbour_lists(f, t), par_neighbour_lists(f, t)) << n << " at " << t;
    }
  }
}

TEST(NeighbourRows, RowsListLaterFacesAscending) {
  const auto f = features(70, 16, 3);
  const PackedFeatures p = pack_features(f);
  // No cosine reaches down to -2, so every later non-zero face must appear; the zero vectors among
  // these 70 are faces 7 and 48.
  const auto row = row_neighbours(p, f, 4, -2.0);
  ASSERT_FALSE(row.empty());
  EXPECT_EQ(row.front(), 5u);
  EXPECT_TRUE(std::is_sorted(row.begin(), row.end()));
  for (size_t j : row) EXPECT_NE(j % 41, 7u);  // zero vectors never link
  EXPECT_TRUE(row_neighbours(p, f, 7, -2.0).empty());
}

TEST(NeighbourRows, DifferentLengthsFallBackToPrefixComparison) {
  std::vector<std::vector<float>> f = {{1, 0, 5}, {1, 0}, {0, 1}};
  EXPECT_EQ(neighbour_lists(f, 0.1), par_neighbour_lists_for_features(f, 0.1));
  // Over the shared positions face 0 has dot product 1 with face 1 and 0 with face 2, so only face
  // 1 passes 0.1.
  EXPECT_EQ(neighbour_lists(f, 0.1)[0], (std::vector<size_t>{1}));
}

}  // namespace
}  // namespace zv::face_cluster::clustering
