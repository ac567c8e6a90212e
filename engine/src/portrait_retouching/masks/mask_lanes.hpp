#pragma once

// Element-wise loops of the mask filters, eight lanes at a time and on wider
// registers where the processor has them. Each element gets the same
// operations in the same order as a plain loop (never fused multiply-adds),
// so results do not depend on the processor.

#include <cstddef>

namespace zv::mask_lanes {

// o[i] += w · src[i].
void add_scaled(float* o, const float* src, float w, std::size_t n);

// o[i] = max(a[i], b[i]) for inputs without NaN. `o` may be `a`, and `b` may
// lie ahead of `a` in the same buffer.
void max_of(float* o, const float* a, const float* b, std::size_t n);

}  // namespace zv::mask_lanes
