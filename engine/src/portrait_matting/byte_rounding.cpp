#include "portrait_matting/byte_rounding.hpp"

#include <cstring>

#include "common/avx2_clones.hpp"

namespace zv::portrait_matting {

namespace {

using Lanes8 = float __attribute__((vector_size(32)));
using Ints8 = int32_t __attribute__((vector_size(32)));

}  // namespace

// Eight at a time by the same steps as round_to_byte: clamped first, so NaN
// and the ends take 0 and 255 as there.
ZV_AVX2_CLONES void scaled_bytes(const float* a, size_t n, uint8_t* out) {
  size_t i = 0;
  const Lanes8 zero = {}, top = zero + 255.f, half = zero + 0.5f;
  for (; i + 8 <= n; i += 8) {
    Lanes8 v;
    std::memcpy(&v, a + i, sizeof v);
    v = v * 255.f;
    v = v > zero ? v : zero;
    v = v < top ? v : top;
    const Ints8 whole = __builtin_convertvector(v, Ints8);
    // A true lane is -1.
    const Ints8 up = (v - __builtin_convertvector(whole, Lanes8)) >= half;
    const Ints8 rounded = whole - up;
    for (size_t k = 0; k < 8; ++k) out[i + k] = uint8_t(rounded[k]);
  }
  for (; i < n; ++i) out[i] = round_to_byte(a[i] * 255.f);
}

}  // namespace zv::portrait_matting
