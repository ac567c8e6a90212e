#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::portrait_matting {

// v rounded half away from zero and clamped to a byte, NaN as 0: the
// result of std::round and a clamp, without the library call it costs on
// every sample of a full-size cut-out.
inline uint8_t round_to_byte(float v) {
  if (!(v > 0.f)) return 0;
  if (v >= 255.f) return 255;
  const float whole = float(int(v));
  return uint8_t(int(whole) + (v - whole >= 0.5f ? 1 : 0));
}

// out[i] = round_to_byte(a[i] × 255) over n values, in vector lanes.
void scaled_bytes(const float* a, size_t n, uint8_t* out);

}  // namespace zv::portrait_matting
