#pragma once

// The pieces one enlargement tile is made of: where tiles start along a
// side, edge padding, the weighted accumulator that blends overlapping
// tiles, and the model's planar output read back as bytes.

#include <cstdint>
#include <span>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::super_resolution {

// Starts of tiles of `tile` pixels overlapping by `overlap` along a side of
// `length`; the last tile ends exactly at the edge. Sums saturate.
std::vector<uint32_t> sr_tile_starts(uint32_t length, uint32_t tile, uint32_t overlap);

// Every row followed by `right` copies of its last pixel, the last widened
// row repeated `bottom` times below.
Rgb8Image pad_rgb_replicate_edge(const Rgb8Image& image, uint32_t right, uint32_t bottom);

// Weighted sums of R, G, B and of the weights, plane by plane.
struct TileAccumulator {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<float> r, g, b, weight;

  // Throws std::bad_alloc like any other allocation; callers turn it into
  // an out-of-memory error.
  TileAccumulator(uint32_t w, uint32_t h);
};

// Adds `tile` at (out_x, out_y). Ramps of `feather` pixels only on the edges
// of the source rectangle (x, y, w, h) that face a neighbour inside
// full_w × full_h; border edges keep full weight.
void accumulate_tile_weighted(TileAccumulator& acc, const Rgb8Image& tile, uint32_t out_x, uint32_t out_y,
                              uint32_t feather, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t full_w,
                              uint32_t full_h);

// The weighted mean of every pixel, rounded half away from zero.
Rgb8Image finalize_acc_to_rgb(const TileAccumulator& acc);

// Planar R, G, B of width × height in 0..1 as bytes (truncated, not
// rounded). Fails when `values` is shorter than 3 planes.
Result<Rgb8Image> sr_tensor_to_rgb(uint32_t width, uint32_t height, std::span<const float> values);

}  // namespace zv::super_resolution
