#pragma once

// The resampler's inner steps: one multiply and one add per sample in the
// order of the plain loop, so the sums are the same whichever lanes run them.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace zv::image_utils::resample_rows {

// The whole vertical sum of `count` source rows, `stride` samples apart:
// out[i] = 0 + weights[0] × row 0 + weights[1] × row 1 + …, left to right,
// exactly what a zero-filled `out` and `out[i] += weight × sample` row by row give,
// with the partial sums kept in registers over a few rows at a time.
void weighted_rows_u8(float* out, const uint8_t* src, std::size_t stride, const float* weights, std::size_t count,
                      std::size_t n);
void weighted_rows_unit_u8(float* out, const uint8_t* src, std::size_t stride, const float* weights,
                           std::size_t count, std::size_t n);
void weighted_rows_f32(float* out, const float* src, std::size_t stride, const float* weights, std::size_t count,
                       std::size_t n);

// std::round then the clamp to 0..max, without the library call in between
// the range: there v minus its truncation is exact, and so is the
// comparison with one half.
inline float round_clamped(float v, float max) {
  if (!(v > 0.0f) || !(v < max)) return std::clamp(std::round(v), 0.0f, max);
  const float t = float(int32_t(v));
  return t + float(v - t >= 0.5f);  // no branch: image samples round either way at random
}

// Eight destination rows at once (lane j is row j).
inline constexpr std::size_t kRowLanes = 8;

// `rows` (eight pointers to n samples each) into `lanes`, sample i of row j
// at i × 8 + j.
void interleave_rows(const float* const* rows, std::size_t n, float* lanes);

// The eight rows of n interleaved sums back to rows, each clamped to 0..1
// as std::clamp clamps it (NaN and -0 kept), into rows[j].
void store_lanes_f32_01(const float* lanes, std::size_t n, float* const* rows);

// The horizontal step of the eight interleaved rows: for each destination
// pixel x and channel c, the sum over k < count[x] of weights[x × stride + k]
// × sample (start[x] + k, c), k ascending, one multiply and one add each, as
// the one-row loop does; into out[(x × channels + c) × 8 + j]. channels ≤ 4.
void horizontal_lanes(const float* lanes, uint32_t channels, const uint32_t* start, const uint32_t* count,
                      const float* weights, uint32_t stride, uint32_t nw, float* out);

// The eight rows of n interleaved sums (sample i of row j at i × 8 + j) as
// bytes, each rounded as round_clamped(v, 255) rounds it, into rows[j].
void store_lanes_u8(const float* lanes, std::size_t n, std::uint8_t* const* rows);

}  // namespace zv::image_utils::resample_rows
