#include "face_restoration/codeformer_logic.hpp"

#include <algorithm>
#include <cmath>

#include "common/parallel/parallel_rows.hpp"

namespace zv::face_restoration::codeformer_logic {

namespace {

// The smaller value; a NaN on either side loses.
inline float min_skip_nan(float a, float b) { return (b < a || a != a) ? b : a; }

uint32_t erosion_radius(uint32_t k) { return k >= 2 ? k / 2 : 0; }

// One line read through a stride into `out` (contiguous), with scratch for
// the block prefix and suffix minima.
void min_filter_strided(const float* in, std::ptrdiff_t stride, size_t n, size_t r, float* out,
                        std::vector<float>& prefix, std::vector<float>& suffix) {
  if (n == 0) return;
  prefix.resize(n);
  suffix.resize(n);
  const size_t b = 2 * r + 1;
  for (size_t start = 0; start < n; start += b) {
    const size_t end = std::min(start + b, n);
    prefix[start] = in[std::ptrdiff_t(start) * stride];
    for (size_t i = start + 1; i < end; ++i) prefix[i] = min_skip_nan(prefix[i - 1], in[std::ptrdiff_t(i) * stride]);
    suffix[end - 1] = in[std::ptrdiff_t(end - 1) * stride];
    for (size_t i = end - 1; i > start; --i) suffix[i - 1] = min_skip_nan(suffix[i], in[std::ptrdiff_t(i - 1) * stride]);
  }
  for (size_t i = 0; i < n; ++i) out[i] = min_skip_nan(prefix[std::min(i + r, n - 1)], suffix[i - std::min(i, r)]);
}

}  // namespace

std::vector<float> min_filter_line(std::span<const float> line, int32_t r) {
  std::vector<float> out(line.size()), prefix, suffix;
  min_filter_strided(line.data(), 1, line.size(), size_t(std::max(r, 0)), out.data(), prefix, suffix);
  return out;
}

FloatMask erode_mask(const FloatMaskView& mask, uint32_t k) {
  const size_t rows = mask.rows, cols = mask.cols;
  FloatMask out(rows, cols);
  if (mask.empty()) return out;
  const size_t r = erosion_radius(k);
  if (r == 0) return to_mask(mask);
  // Rows first, each on its own.
  parallel_rows(rows, [&](size_t first, size_t end) {
    std::vector<float> prefix, suffix;
    for (size_t y = first; y < end; ++y) {
      min_filter_strided(mask.data + std::ptrdiff_t(y) * mask.row_stride, mask.col_stride, cols, r, out.row(y),
                         prefix, suffix);
    }
  });
  // Columns next, the same block rule run down strips of whole rows so that
  // every step reads memory in order.
  FloatMask prefix(rows, cols), suffix(rows, cols);
  const size_t b = 2 * r + 1;
  parallel_rows(
      cols,
      [&](size_t c0, size_t c1) {
        for (size_t start = 0; start < rows; start += b) {
          const size_t end = std::min(start + b, rows);
          std::copy(out.row(start) + c0, out.row(start) + c1, prefix.row(start) + c0);
          for (size_t y = start + 1; y < end; ++y) {
            const float* p = prefix.row(y - 1);
            const float* v = out.row(y);
            float* d = prefix.row(y);
            for (size_t x = c0; x < c1; ++x) d[x] = min_skip_nan(p[x], v[x]);
          }
          std::copy(out.row(end - 1) + c0, out.row(end - 1) + c1, suffix.row(end - 1) + c0);
          for (size_t y = end - 1; y > start; --y) {
            const float* s = suffix.row(y);
            const float* v = out.row(y - 1);
            float* d = suffix.row(y - 1);
            for (size_t x = c0; x < c1; ++x) d[x] = min_skip_nan(s[x], v[x]);
          }
        }
        for (size_t y = 0; y < rows; ++y) {
          const float* p = prefix.row(std::min(y + r, rows - 1));
          const float* s = suffix.row(y - std::min(y, r));
          float* d = out.row(y);
          for (size_t x = c0; x < c1; ++x) d[x] = min_skip_nan(p[x], s[x]);
        }
      },
      64);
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
