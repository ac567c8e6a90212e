#include "face_restoration/codeformer_logic.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/masks/square_extremes.hpp"

namespace zv::face_restoration::codeformer_logic {

namespace {

// The smaller value; a NaN on either side loses.
inline float min_skip_nan(float a, float b) { return (b < a || a != a) ? b : a; }
inline float min_plain(float a, float b) { return b < a ? b : a; }

uint32_t erosion_radius(uint32_t k) { return k >= 2 ? k / 2 : 0; }

// One line read through a stride into `out` (contiguous), with scratch for
// the block prefix and suffix minima.
// `Min` is min_skip_nan, or the plain minimum for a line known to hold none.
template <float (*Min)(float, float) = min_skip_nan>
void min_filter_strided(const float* in, std::ptrdiff_t stride, size_t n, size_t r, float* out,
                        std::vector<float>& prefix, std::vector<float>& suffix) {
  if (n == 0) return;
  prefix.resize(n);
  suffix.resize(n);
  const size_t b = 2 * r + 1;
  for (size_t start = 0; start < n; start += b) {
    const size_t end = std::min(start + b, n);
    prefix[start] = in[std::ptrdiff_t(start) * stride];
    for (size_t i = start + 1; i < end; ++i) prefix[i] = Min(prefix[i - 1], in[std::ptrdiff_t(i) * stride]);
    suffix[end - 1] = in[std::ptrdiff_t(end - 1) * stride];
    for (size_t i = end - 1; i > start; --i) suffix[i - 1] = Min(suffix[i], in[std::ptrdiff_t(i - 1) * stride]);
  }
  for (size_t i = 0; i < n; ++i) {
    const size_t hi = std::min(i + r, n - 1), lo = i - std::min(i, r);
    // Both ends in one block: the suffix alone is the window (the prefix
    // would reach back before it in the clipped last block).
    out[i] = lo / b == hi / b ? suffix[lo] : Min(prefix[hi], suffix[lo]);
  }
}

}  // namespace

std::vector<float> min_filter_line(std::span<const float> line, int32_t r) {
  std::vector<float> out(line.size()), prefix, suffix;
  min_filter_strided(line.data(), 1, line.size(), size_t(std::max(r, 0)), out.data(), prefix, suffix);
  return out;
}

namespace {

// dst = element-wise min(a, b); `skip_nan` keeps a number over a NaN.
void min_rows(const float* a, const float* b, float* dst, size_t n, bool skip_nan) {
  size_t i = 0;
  if (!skip_nan) {
#ifdef __SSE2__
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(dst + i, _mm_min_ps(_mm_loadu_ps(b + i), _mm_loadu_ps(a + i)));
#endif
    for (; i < n; ++i) dst[i] = b[i] < a[i] ? b[i] : a[i];
    return;
  }
  for (; i < n; ++i) dst[i] = min_skip_nan(a[i], b[i]);
}

// The block rule down the rows of a rows × cols plane (both row-major),
// column strips side by side: every step reads whole rows in order.
void erode_down(const float* src, float* dst, size_t rows, size_t cols, size_t r, bool skip_nan) {
  constexpr size_t kStrip = 128;
  const size_t strips = (cols + kStrip - 1) / kStrip;
  parallel_rows(strips, [&](size_t s0, size_t s1) {
    for (size_t s = s0; s < s1; ++s) {
      const size_t c0 = s * kStrip, w = std::min(kStrip, cols - c0);
      std::unique_ptr<float[]> prefix(new float[rows * w]), suffix(new float[rows * w]);
      const auto in = [&](size_t y) { return src + y * cols + c0; };
      const size_t b = 2 * r + 1;
      for (size_t start = 0; start < rows; start += b) {
        const size_t end = std::min(start + b, rows);
        std::copy(in(start), in(start) + w, prefix.get() + start * w);
        for (size_t y = start + 1; y < end; ++y) {
          min_rows(prefix.get() + (y - 1) * w, in(y), prefix.get() + y * w, w, skip_nan);
        }
        std::copy(in(end - 1), in(end - 1) + w, suffix.get() + (end - 1) * w);
        for (size_t y = end - 1; y > start; --y) {
          min_rows(suffix.get() + y * w, in(y - 1), suffix.get() + (y - 1) * w, w, skip_nan);
        }
      }
      for (size_t y = 0; y < rows; ++y) {
        const size_t hi = std::min(y + r, rows - 1), lo = y - std::min(y, r);
        if (lo / b == hi / b) {
          std::copy(suffix.get() + lo * w, suffix.get() + (lo + 1) * w, dst + y * cols + c0);
        } else {
          min_rows(prefix.get() + hi * w, suffix.get() + lo * w, dst + y * cols + c0, w, skip_nan);
        }
      }
    }
  });
}

}  // namespace

FloatMask erode_mask(const FloatMaskView& mask, uint32_t k) {
  const size_t rows = mask.rows, cols = mask.cols;
  if (mask.empty()) return FloatMask(rows, cols);
  const size_t r = erosion_radius(k);
  if (r == 0) return to_mask(mask);
  if (r <= mask_utils::kBandedRadius) {
    if (auto banded = mask_utils::erode_in_bands(mask, r)) return std::move(*banded);
  }
  FloatMask out(rows, cols);
  // A NaN is looked for once; without one the plain minimum is the rule's.
  std::atomic<bool> nan_seen{false};
  parallel_rows(rows, [&](size_t first, size_t end) {
    bool nan = false;
    for (size_t y = first; y < end && !nan; ++y) {
      const float* row = mask.data + std::ptrdiff_t(y) * mask.row_stride;
      if (mask.col_stride == 1) {
        nan = mask_utils::any_nan(row, cols);
      } else {
        for (size_t x = 0; x < cols; ++x) nan |= row[std::ptrdiff_t(x) * mask.col_stride] != row[std::ptrdiff_t(x) * mask.col_stride];
      }
    }
    if (nan) nan_seen = true;
  });
  const bool holes = nan_seen;
  // Rows first, each on its own.
  FloatMask across(rows, cols);
  parallel_rows(rows, [&](size_t first, size_t end) {
    std::vector<float> prefix, suffix;
    for (size_t y = first; y < end; ++y) {
      const float* row = mask.data + std::ptrdiff_t(y) * mask.row_stride;
      if (holes) {
        min_filter_strided(row, mask.col_stride, cols, r, across.row(y), prefix, suffix);
      } else {
        min_filter_strided<min_plain>(row, mask.col_stride, cols, r, across.row(y), prefix, suffix);
      }
    }
  });
  const bool across_nan = holes && std::any_of(across.values.begin(), across.values.end(), [](float v) { return v != v; });
  // Then the columns, run down strips of whole rows; without a NaN the
  // plain minimum is the rule's and vectorises.
  erode_down(across.values.data(), out.values.data(), rows, cols, r, across_nan);
  return out;
}

FloatMask warp_gray_mask(std::span<const uint8_t> image, uint32_t iw, uint32_t ih,
                         const affine_transform::Affine& m, uint32_t width, uint32_t height) {
  FloatMask out(height, width);
  if (image.size() < size_t(iw) * ih) return out;
  parallel_rows(height, [&](size_t first, size_t end) {
    for (size_t j = first; j < end; ++j) {
      float* row = out.row(j);
      for (uint32_t i = 0; i < width; ++i) {
        const float u = m[0] * float(i) + m[1] * float(j) + m[2];
        const float v = m[3] * float(i) + m[4] * float(j) + m[5];
        const float fu = std::floor(u), fv = std::floor(v);
        if (!(fu >= 0.f) || !(fv >= 0.f) || !(fu + 1.f < float(iw)) || !(fv + 1.f < float(ih))) continue;
        const size_t x0 = size_t(fu), y0 = size_t(fv);
        const float ax = u - fu, ay = v - fv;
        const uint8_t* p = image.data() + y0 * iw + x0;
        const float top = p[0] + (p[1] - float(p[0])) * ax;
        const float bottom = p[iw] + (p[iw + 1] - float(p[iw])) * ax;
        row[i] = (top + (bottom - top) * ay) / 255.f;
      }
    }
  });
  return out;
}

ChannelStats channel_mean_std(const Rgb8Image& image) {
  ChannelStats st;
  const uint32_t count = image.width * image.height;
  const float n = float(count == 0 ? 1u : count);
  const size_t pixels = std::min(size_t(count), image.data.size() / 3);
  float sum[3] = {0, 0, 0};
  for (size_t p = 0; p < pixels; ++p)
    for (int c = 0; c < 3; ++c) sum[c] += float(image.data[p * 3 + c]);
  for (int c = 0; c < 3; ++c) st.mean[c] = sum[c] / n;
  float sq[3] = {0, 0, 0};
  for (size_t p = 0; p < pixels; ++p)
    for (int c = 0; c < 3; ++c) {
      const float d = float(image.data[p * 3 + c]) - st.mean[c];
      sq[c] += d * d;
    }
  for (int c = 0; c < 3; ++c) st.std[c] = std::sqrt(sq[c] / n + 1e-5f);
  return st;
}

}  // namespace zv::face_restoration::codeformer_logic
