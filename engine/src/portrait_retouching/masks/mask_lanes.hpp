#pragma once

// Element-wise loops of the mask filters, eight lanes at a time and on wider
// registers where the processor has them. Each element gets the same
// operations in the same order as a plain loop (never fused multiply-adds),
// so results do not depend on the processor.

#include <cstddef>

namespace zv::mask_lanes {

// o[i] = max(a[i], b[i]) for inputs without NaN. `o` may be `a`, and `b` may
// lie ahead of `a` in the same buffer.
void max_of(float* o, const float* a, const float* b, std::size_t n);

// Eight rows given by pointers (in[lane][i], n samples each): the mean of
// each window [i − r, i + r] cut at the ends, into out[lane][i]. The rows
// are interleaved into `lines` (8 · n values of the caller's) by 8 × 8
// transposes so their running sums advance side by side; per row the adds
// and subtracts are those of a running sum along it. `out` may be `in`:
// every row is read whole before any mean is written.
void box_mean_rows(const float* const* in, std::size_t n, std::size_t r, float* lines, float* const* out);
// The same means with the colour stages' order: the first sum runs over
// samples 0 … r, and between two means the entering sample is added before
// the leaving one is taken off.
void box_mean_rows_entering_first(const float* const* in, std::size_t n, std::size_t r, float* lines,
                                  float* const* out);

// o[i] = Σ_j w[j] · src[j][i], j = 0 … taps − 1 in order from 0, each
// sum starting from 0.
void weighted_sum(float* o, const float* const* src, const float* w, std::size_t taps, std::size_t n);

// For s = 0 … steps − 1 in order: sum += enter[s] (unless null),
// out[s] = sum / d[s], sum −= leave[s] (unless null); n values each, the
// sums kept in registers across the steps.
void box_column_steps(float* sum, const float* const* enter, const float* const* leave, float* const* out,
                      const float* d, std::size_t steps, std::size_t n);

// One step of a running column mean in place: keep[i] = o[i],
// o[i] = sum[i] / d, then sum[i] += enter[i] and sum[i] −= leave[i], each
// unless null. None of the rows may overlap.
void column_mean_step_in_place(float* o, float* keep, float* sum, const float* enter, const float* leave, float d,
                               std::size_t n);

// sum[i] += a[i].
void add_lines(float* sum, const float* a, std::size_t n);

}  // namespace zv::mask_lanes
