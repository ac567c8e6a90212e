/*
 * Builds the graph of faces whose cosine similarity reaches a threshold. Features are packed so
 * that one pass yields the dot products of a row with 32 faces, which are then divided by the
 * norms and filtered to later faces. The full graph hands tiles of rows to threads through an
 * atomic counter, then mirrors the forward links on the calling thread once all have joined.
 * Features of unequal length take a separate fallback, since packing needs one common length.
 */
#include "face_cluster/neighbour_rows.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "common/avx2_clones.hpp"

namespace zv::face_cluster::clustering {

namespace {

typedef float Lanes8 __attribute__((vector_size(32)));
constexpr size_t kVectors = kRowLanes / 8;
constexpr size_t kTileRows = 16;  // rows sharing one block while it is in cache

// Dot products of row `fi` with the block's faces, lane by lane in index
// order: the same additions as a plain loop, so the same bits. Wider
// registers where the processor has them; never fused multiply-adds.
ZV_AVX2_CLONES void block_dots(const float* fi, const float* block, size_t dim, float* out) {
  static_assert(kVectors == 4, "four named sums keep the block in registers");
  Lanes8 a0 = {}, a1 = {}, a2 = {}, a3 = {};
  for (size_t k = 0; k < dim; ++k) {
    const float x = fi[k];
    const Lanes8 xv = {x, x, x, x, x, x, x, x};
    // Position k of all 32 faces lies side by side, so one value of the row multiplies them all.
    const float* b = block + k * kRowLanes;
    Lanes8 b0, b1, b2, b3;
    // Copying through memcpy avoids assuming 32-byte alignment, which a float vector's storage
    // need not have.
    __builtin_memcpy(&b0, b, sizeof b0);
    __builtin_memcpy(&b1, b + 8, sizeof b1);
    __builtin_memcpy(&b2, b + 16, sizeof b2);
    __builtin_memcpy(&b3, b + 24, sizeof b3);
    a0 = a0 + xv * b0;
    a1 = a1 + xv * b1;
    a2 = a2 + xv * b2;
    a3 = a3 + xv * b3;
  }
  const Lanes8 acc[kVectors] = {a0, a1, a2, a3};
  for (size_t v = 0; v < kVectors; ++v) __builtin_memcpy(out + v * 8, &acc[v], sizeof(Lanes8));
}

void append_links(const PackedFeatures& p, size_t i, size_t block, const float* dots, double threshold,
                  std::vector<size_t>& row) {
  const float ni = p.norms[i];
  for (size_t l = 0; l < kRowLanes; ++l) {
    const size_t j = block * kRowLanes + l;
    // Pairs with j <= i belong to the other face's row, and lanes past the count are padding.
    if (j <= i || j >= p.count) continue;
    const float nj = p.norms[j];
    // A zero vector has no direction, so it is skipped even for thresholds below -1. Callers rule
    // out a zero norm for row i themselves.
    if (nj == 0) continue;
    const float similarity = dots[l] / (nj * ni);
    if (threshold <= double(similarity)) row.push_back(j);  // NaN never links
  }
}

}  // namespace

PackedFeatures pack_features(const std::vector<std::vector<float>>& features) {
  PackedFeatures p;
  p.count = features.size();
  p.dim = features.empty() ? 0 : features.front().size();
  const size_t blocks = (p.count + kRowLanes - 1) / kRowLanes;
  p.blocks.assign(blocks * p.dim * kRowLanes, 0.0f);
  p.norms.resize(p.count);
  for (size_t j = 0; j < p.count; ++j) {
    // Face 33 goes to block 1, lane 1, so its values start at dim * 32 + 1 and follow 32 floats
    // apart.
    float* base = p.blocks.data() + (j / kRowLanes) * p.dim * kRowLanes + j % kRowLanes;
    float sum = 0;
    for (size_t k = 0; k < p.dim; ++k) {
      const float v = features[j][k];
      base[k * kRowLanes] = v;
      sum += v * v;
    }
    p.norms[j] = std::sqrt(sum);
  }
  return p;
}

std::vector<size_t> row_neighbours(const PackedFeatures& p, const std::vector<std::vector<float>>& features,
                                   size_t i, double threshold) {
  std::vector<size_t> row;
  if (p.norms[i] == 0) return row;
  float dots[kRowLanes];
  // Starts at the block holding face i + 1: row 4 begins in block 0, row 31 in block 1.
  for (size_t b = (i + 1) / kRowLanes; b * kRowLanes < p.count; ++b) {
    block_dots(features[i].data(), p.blocks.data() + b * p.dim * kRowLanes, p.dim, dots);
    append_links(p, i, b, dots, threshold, row);
  }
  return row;
}

Adjacency neighbour_lists(const std::vector<std::vector<float>>& features, double threshold) {
  const size_t n = features.size();
  for (const auto& f : features) {
    if (f.size() != features.front().size()) return par_neighbour_lists_for_features(features, threshold);
  }
  const PackedFeatures p = pack_features(features);
  std::vector<std::vector<size_t>> forward(n);
  const size_t tiles = (n + kTileRows - 1) / kTileRows;
  std::atomic<size_t> next{0};
  const auto work = [&] {
    float dots[kRowLanes];
    for (size_t t; (t = next.fetch_add(1)) < tiles;) {  // early tiles are the longest: handed out first
      const size_t first = t * kTileRows, last = std::min(first + kTileRows, n);
      // Blocks form the outer loop so that the tile's 16 rows reuse one block while it is cached.
      // They still come in ascending order, which keeps each forward list sorted.
      for (size_t b = (first + 1) / kRowLanes; b * kRowLanes < n; ++b) {
        const float* block = p.blocks.data() + b * p.dim * kRowLanes;
        for (size_t i = first; i < last; ++i) {
          // Skips blocks with no face after i. For i = 31 and block 0, 32 <= 32 holds, as the
          // block's last face is 31 itself.
          if (p.norms[i] == 0 || (b + 1) * kRowLanes <= i + 1) continue;
          block_dots(features[i].data(), block, p.dim, dots);
          // Each row belongs to one tile and each tile to one thread, so forward[i] needs no lock.
          append_links(p, i, b, dots, threshold, forward[i]);
        }
      }
    }
  };
  // hardware_concurrency may return 0, hence the floor of 1. The calling thread is one of the
  // workers, so the pool starts one fewer.
  const size_t threads = std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), std::max<size_t>(tiles, 1));
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& th : pool) th.join();

  Adjacency adjacency(n);
  // Going through i in order leaves every list ascending: links 0-2, 1-2 and 2-3 give face 2 the
  // list 0, 1, 3, because earlier faces add themselves before its own row is reached.
  for (size_t i = 0; i < n; ++i) {
    for (size_t j : forward[i]) {
      adjacency[i].push_back(j);
      adjacency[j].push_back(i);
    }
  }
  return adjacency;
}

}  // namespace zv::face_cluster::clustering
