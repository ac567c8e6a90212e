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

}  // namespace

ZV_AVX2_CLONES void row_window_sums8(const float* in, size_t count, int k, double* out) {
  const size_t span = size_t(k) * 8;
  Doubles4 lo = {}, hi = {}, a, b;
  for (size_t i = 0; i < span; i += 8) {
    widen4(a, in + i);
    widen4(b, in + i + 4);
    lo += a;
    hi += b;
  }
  std::memcpy(out, &lo, sizeof lo);
  std::memcpy(out + 4, &hi, sizeof hi);
  for (size_t x = 1, i = 0; x < count; ++x, i += 8) {
    Doubles4 in_lo, in_hi, out_lo, out_hi;
    widen4(in_lo, in + i + span);
    widen4(in_hi, in + i + span + 4);
    widen4(out_lo, in + i);
    widen4(out_hi, in + i + 4);
    lo += in_lo - out_lo;
    hi += in_hi - out_hi;
    std::memcpy(out + x * 8, &lo, sizeof lo);
    std::memcpy(out + x * 8 + 4, &hi, sizeof hi);
  }
}

namespace {

// One step down the column: the mean of the window ending with `sums`, and
// the row leaving it taken off.
ZV_AVX2_CLONES void carry(double* total, const double* sums, const double* leaving, double scale, size_t n, float* out) {
  for (size_t i = 0; i < n; ++i) {
    const double s = total[i] + sums[i];
    out[i] = float(s * scale);
    total[i] = s - leaving[i];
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

bool ExactColumnWindow::push(const double* sums, const double* leaving, float* out) {
  const size_t t = pushed_++;
  if (t + 1 < size_t(k_)) {
    for (size_t i = 0; i < width_; ++i) total_[i] += sums[i];
    return false;
  }
  carry(total_.data(), sums, leaving, scale_, width_, out);
  return true;
}

}  // namespace zv::portrait_matting
