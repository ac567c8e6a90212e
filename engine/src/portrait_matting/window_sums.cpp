#include "portrait_matting/window_sums.hpp"

#include <algorithm>
#include <cstring>

#include "common/avx2_clones.hpp"

namespace zv::portrait_matting {

void ColumnWindow::reset(int k, size_t width) {
  k_ = k;
  width_ = width;
  pushed_ = 0;
  scale_ = 1. / (double(k) * double(k));
  ring_.resize(size_t(k) * width);
  total_.assign(width, 0.);
}

namespace {

using Doubles4 = double __attribute__((vector_size(32)));
using Floats4 = float __attribute__((vector_size(16)));

// Through references, not returned: a vector returned by value changes the
// calling convention wherever AVX is not the baseline.
inline void widen4(Doubles4& v, const float* p) {
  Floats4 f;
  std::memcpy(&f, p, sizeof f);
  v = __builtin_convertvector(f, Doubles4);
}

// Eight channels' sample i, less gone's when there is one.
template <bool Difference>
inline void sample8(const float* in, const float* gone, size_t i, Doubles4& lo, Doubles4& hi) {
  widen4(lo, in + i);
  widen4(hi, in + i + 4);
  if constexpr (Difference) {
    Doubles4 g_lo, g_hi;
    widen4(g_lo, gone + i);
    widen4(g_hi, gone + i + 4);
    lo -= g_lo;
    hi -= g_hi;
  }
}

template <bool Difference>
inline __attribute__((always_inline)) void window_sums8(const float* in, const float* gone, size_t count, int k,
                                                        double* out) {
  const size_t span = size_t(k) * 8;
  Doubles4 lo = {}, hi = {}, a, b;
  for (size_t i = 0; i < span; i += 8) {
    sample8<Difference>(in, gone, i, a, b);
    lo += a;
    hi += b;
  }
  std::memcpy(out, &lo, sizeof lo);
  std::memcpy(out + 4, &hi, sizeof hi);
  for (size_t x = 1, i = 0; x < count; ++x, i += 8) {
    Doubles4 in_lo, in_hi, out_lo, out_hi;
    sample8<Difference>(in, gone, i + span, in_lo, in_hi);
    sample8<Difference>(in, gone, i, out_lo, out_hi);
    lo += in_lo - out_lo;
    hi += in_hi - out_hi;
    std::memcpy(out + x * 8, &lo, sizeof lo);
    std::memcpy(out + x * 8 + 4, &hi, sizeof hi);
  }
}

}  // namespace

ZV_AVX2_CLONES void row_window_sums8(const float* in, size_t count, int k, double* out) {
  window_sums8<false>(in, nullptr, count, k, out);
}

ZV_AVX2_CLONES void row_window_difference_sums8(const float* in, const float* gone, size_t count, int k,
                                                double* out) {
  window_sums8<true>(in, gone, count, k, out);
}

namespace {

// Four lanes of out = total × scale, narrowed to float.
inline void store_means4(float* out, const Doubles4& total, double scale) {
  const Floats4 mean = __builtin_convertvector(total * scale, Floats4);
  std::memcpy(out, &mean, sizeof mean);
}

// One step down the column: the mean of the window ending with `sums`, and
// the row leaving it taken off. In lanes written out: the compiler leaves
// a loop whose pointers might overlap unvectorised.
ZV_AVX2_CLONES void carry(double* total, const double* sums, const double* leaving, double scale, size_t n, float* out) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Doubles4 t, a, l;
    std::memcpy(&t, total + i, sizeof t);
    std::memcpy(&a, sums + i, sizeof a);
    std::memcpy(&l, leaving + i, sizeof l);
    const Doubles4 s = t + a;
    store_means4(out + i, s, scale);
    const Doubles4 kept = s - l;
    std::memcpy(total + i, &kept, sizeof kept);
  }
  for (; i < n; ++i) {
    const double s = total[i] + sums[i];
    out[i] = float(s * scale);
    total[i] = s - leaving[i];
  }
}

// The window's totals carried by one row's sums, and their means.
ZV_AVX2_CLONES void add_and_scale(double* total, const double* sums, double scale, size_t n, float* out) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    Doubles4 t, a;
    std::memcpy(&t, total + i, sizeof t);
    std::memcpy(&a, sums + i, sizeof a);
    t += a;
    std::memcpy(total + i, &t, sizeof t);
    store_means4(out + i, t, scale);
  }
  for (; i < n; ++i) {
    total[i] += sums[i];
    out[i] = float(total[i] * scale);
  }
}

}  // namespace

bool ColumnWindow::push(float* out) {
  const size_t k = size_t(k_), t = pushed_++;
  const double* sums = ring_.data() + (t % k) * width_;
  if (t + 1 < k) {
    for (size_t i = 0; i < width_; ++i) total_[i] += sums[i];
    return false;
  }
  carry(total_.data(), sums, ring_.data() + ((t + 1) % k) * width_, scale_, width_, out);
  return true;
}

void ExactColumnWindow::reset(int k, size_t width) {
  k_ = k;
  width_ = width;
  pushed_ = 0;
  scale_ = 1. / (double(k) * double(k));
  total_.assign(width, 0.);
}

bool ExactColumnWindow::push(const double* sums, float* out) {
  const size_t t = pushed_++;
  if (t + 1 < size_t(k_)) {
    for (size_t i = 0; i < width_; ++i) total_[i] += sums[i];
    return false;
  }
  add_and_scale(total_.data(), sums, scale_, width_, out);
  return true;
}

}  // namespace zv::portrait_matting
