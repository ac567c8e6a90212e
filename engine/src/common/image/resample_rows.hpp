#pragma once

// The resampler's vertical step over one source row: out[i] += weight ×
// sample, one multiply and one add per sample in the order of the plain
// loop, so the sums are the same whichever lanes run them.

#include <cstddef>
#include <cstdint>

namespace zv::image_utils::resample_rows {

// Samples read as their value.
void add_weighted_u8(float* out, const uint8_t* src, std::size_t n, float weight);

// Samples read as value × (1 / 255).
void add_weighted_unit_u8(float* out, const uint8_t* src, std::size_t n, float weight);

void add_weighted_f32(float* out, const float* src, std::size_t n, float weight);

// Eight destination rows at once (lane j is row j).
inline constexpr std::size_t kRowLanes = 8;

// `rows` (eight pointers to n samples each) into `lanes`, sample i of row j
// at i × 8 + j.
void interleave_rows(const float* const* rows, std::size_t n, float* lanes);

// The horizontal step of the eight interleaved rows: for each destination
// pixel x and channel c, the sum over k < count[x] of weights[x × stride + k]
// × sample (start[x] + k, c), k ascending, one multiply and one add each, as
// the one-row loop does; into out[(x × channels + c) × 8 + j]. channels ≤ 4.
void horizontal_lanes(const float* lanes, uint32_t channels, const uint32_t* start, const uint32_t* count,
                      const float* weights, uint32_t stride, uint32_t nw, float* out);

}  // namespace zv::image_utils::resample_rows
