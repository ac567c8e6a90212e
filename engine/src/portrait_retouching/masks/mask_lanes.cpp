#include "portrait_retouching/masks/mask_lanes.hpp"

namespace zv::mask_lanes {
namespace {

typedef float Lanes8 __attribute__((vector_size(32)));

}  // namespace

__attribute__((target_clones("avx2", "default"))) void add_scaled(float* o, const float* src, float w,
                                                                   std::size_t n) {
  const Lanes8 wv = {w, w, w, w, w, w, w, w};
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Lanes8 acc, s;
    __builtin_memcpy(&acc, o + i, sizeof acc);
    __builtin_memcpy(&s, src + i, sizeof s);
    acc = acc + wv * s;
    __builtin_memcpy(o + i, &acc, sizeof acc);
  }
  for (; i < n; ++i) o[i] += w * src[i];
}

__attribute__((target_clones("avx2", "default"))) void max_of(float* o, const float* a, const float* b,
                                                               std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Lanes8 x, y;
    __builtin_memcpy(&x, a + i, sizeof x);
    __builtin_memcpy(&y, b + i, sizeof y);
    x = x > y ? x : y;
    __builtin_memcpy(o + i, &x, sizeof x);
  }
  for (; i < n; ++i) o[i] = a[i] > b[i] ? a[i] : b[i];
}

}  // namespace zv::mask_lanes
