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

}  // namespace zv::image_utils::resample_rows
