#include "portrait_retouching/masks/mask_lanes.hpp"

namespace zv::mask_lanes {
namespace {

typedef float Lanes8 __attribute__((vector_size(32)));

}  // namespace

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

__attribute__((target_clones("avx2", "default"))) void box_mean_lanes(const float* in, std::size_t n, std::size_t r,
                                                                       float* out) {
  Lanes8 sum = {0, 0, 0, 0, 0, 0, 0, 0}, v;
  std::size_t count = 0;
  for (std::size_t i = 0; i < r && i < n; ++i, ++count) {
    __builtin_memcpy(&v, in + i * 8, sizeof v);
    sum = sum + v;
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (i + r < n) {
      __builtin_memcpy(&v, in + (i + r) * 8, sizeof v);
      sum = sum + v;
      ++count;
    }
    const Lanes8 mean = sum / float(count);
    __builtin_memcpy(out + i * 8, &mean, sizeof mean);
    if (i >= r) {
      __builtin_memcpy(&v, in + (i - r) * 8, sizeof v);
      sum = sum - v;
      --count;
    }
  }
}

__attribute__((target_clones("avx2", "default"))) void box_mean_lanes_entering_first(const float* in,
                                                                                      std::size_t n, std::size_t r,
                                                                                      float* out) {
  if (n == 0) return;
  Lanes8 sum = {0, 0, 0, 0, 0, 0, 0, 0}, v;
  for (std::size_t i = 0; i <= r && i < n; ++i) {
    __builtin_memcpy(&v, in + i * 8, sizeof v);
    sum = sum + v;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t count = (i < r ? i : r) + (i + r < n - 1 ? i + r : n - 1) - i + 1;
    const Lanes8 mean = sum / float(count);
    __builtin_memcpy(out + i * 8, &mean, sizeof mean);
    if (i + r + 1 < n) {
      __builtin_memcpy(&v, in + (i + r + 1) * 8, sizeof v);
      sum = sum + v;
    }
    if (i >= r) {
      __builtin_memcpy(&v, in + (i - r) * 8, sizeof v);
      sum = sum - v;
    }
  }
}

__attribute__((target_clones("avx2", "default"))) void weighted_sum(float* o, const float* const* src,
                                                                     const float* w, std::size_t taps,
                                                                     std::size_t n) {
  // Four registers of outputs stay put while every tap passes over them.
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    Lanes8 a0 = {0, 0, 0, 0, 0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0, s0, s1, s2, s3;
    for (std::size_t j = 0; j < taps; ++j) {
      const float* p = src[j] + i;
      const float wj = w[j];
      const Lanes8 wv = {wj, wj, wj, wj, wj, wj, wj, wj};
      __builtin_memcpy(&s0, p, sizeof s0);
      __builtin_memcpy(&s1, p + 8, sizeof s1);
      __builtin_memcpy(&s2, p + 16, sizeof s2);
      __builtin_memcpy(&s3, p + 24, sizeof s3);
      a0 = a0 + wv * s0;
      a1 = a1 + wv * s1;
      a2 = a2 + wv * s2;
      a3 = a3 + wv * s3;
    }
    __builtin_memcpy(o + i, &a0, sizeof a0);
    __builtin_memcpy(o + i + 8, &a1, sizeof a1);
    __builtin_memcpy(o + i + 16, &a2, sizeof a2);
    __builtin_memcpy(o + i + 24, &a3, sizeof a3);
  }
  for (; i + 8 <= n; i += 8) {
    Lanes8 a = {0, 0, 0, 0, 0, 0, 0, 0}, s;
    for (std::size_t j = 0; j < taps; ++j) {
      const float wj = w[j];
      const Lanes8 wv = {wj, wj, wj, wj, wj, wj, wj, wj};
      __builtin_memcpy(&s, src[j] + i, sizeof s);
      a = a + wv * s;
    }
    __builtin_memcpy(o + i, &a, sizeof a);
  }
  for (; i < n; ++i) {
    float a = 0.0f;
    for (std::size_t j = 0; j < taps; ++j) a += w[j] * src[j][i];
    o[i] = a;
  }
}

__attribute__((target_clones("avx2", "default"))) void add_lines(float* sum, const float* a, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Lanes8 x, y;
    __builtin_memcpy(&x, sum + i, sizeof x);
    __builtin_memcpy(&y, a + i, sizeof y);
    x = x + y;
    __builtin_memcpy(sum + i, &x, sizeof x);
  }
  for (; i < n; ++i) sum[i] += a[i];
}

__attribute__((target_clones("avx2", "default"))) void subtract_lines(float* sum, const float* a, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Lanes8 x, y;
    __builtin_memcpy(&x, sum + i, sizeof x);
    __builtin_memcpy(&y, a + i, sizeof y);
    x = x - y;
    __builtin_memcpy(sum + i, &x, sizeof x);
  }
  for (; i < n; ++i) sum[i] -= a[i];
}

__attribute__((target_clones("avx2", "default"))) void divide_lines(float* o, const float* sum, float d,
                                                                     std::size_t n) {
  const Lanes8 dv = {d, d, d, d, d, d, d, d};
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    Lanes8 x;
    __builtin_memcpy(&x, sum + i, sizeof x);
    x = x / dv;
    __builtin_memcpy(o + i, &x, sizeof x);
  }
  for (; i < n; ++i) o[i] = sum[i] / d;
}

}  // namespace zv::mask_lanes
