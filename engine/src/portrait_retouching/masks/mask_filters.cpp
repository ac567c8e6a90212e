#include "portrait_retouching/masks/mask_filters.hpp"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/masks/mask_kernels.hpp"

namespace zv::mask_utils {
namespace {

// Enough rows per task that a narrow mask does not pay for the pool.
std::size_t rows_per_task(std::size_t cols) { return std::max<std::size_t>(1, 4096 / std::max<std::size_t>(cols, 1)); }

template <typename RowFn>
void for_rows(std::size_t rows, std::size_t cols, RowFn&& fn) {
  parallel_rows(rows, [&](std::size_t b, std::size_t e) {
    for (std::size_t y = b; y < e; ++y) fn(y);
  }, rows_per_task(cols));
}

// Vertical box pass: per block of columns, running sums down the rows, so
// the column arithmetic is box_line's and memory is read row by row.
void box_vertical(const FloatMask& in, FloatMask& out, std::size_t r) {
  const std::size_t rows = in.rows, cols = in.cols;
  constexpr std::size_t kBlock = 256;
  parallel_rows((cols + kBlock - 1) / kBlock, [&](std::size_t b, std::size_t e) {
    std::vector<float> sum(kBlock);
    for (std::size_t blk = b; blk < e; ++blk) {
      const std::size_t x0 = blk * kBlock, w = std::min(kBlock, cols - x0);
      std::fill(sum.begin(), sum.end(), 0.0f);
      std::size_t count = 0;
      for (std::size_t i = 0; i < std::min(r, rows); ++i, ++count)
        for (std::size_t x = 0; x < w; ++x) sum[x] += in.at(i, x0 + x);
      for (std::size_t i = 0; i < rows; ++i) {
        if (i + r < rows) {
          const float* add = in.row(i + r) + x0;
          for (std::size_t x = 0; x < w; ++x) sum[x] += add[x];
          ++count;
        }
        float* o = out.row(i) + x0;
        for (std::size_t x = 0; x < w; ++x) o[x] = sum[x] / float(count);
        if (i >= r) {
          const float* sub = in.row(i - r) + x0;
          for (std::size_t x = 0; x < w; ++x) sum[x] -= sub[x];
          --count;
        }
      }
    }
  });
}

// h[y, x] = Σ_j w[j] · m[y, clamp(x + j − c)]: one padded copy of the row,
// then the taps in order over the whole row, which keeps each sample's sum
// in tap order while the inner loop runs over contiguous samples.
void convolve_rows_direct(const FloatMaskView& m, std::span<const float> w, FloatMask& out) {
  const std::size_t cols = m.cols, taps = w.size(), c = taps / 2;
  for_rows(m.rows, cols, [&](std::size_t y) {
    thread_local std::vector<float> padded;
    padded.resize(cols + taps);
    for (std::size_t i = 0; i < cols + taps - 1; ++i) {
      const std::ptrdiff_t x = std::clamp(std::ptrdiff_t(i) - std::ptrdiff_t(c), std::ptrdiff_t(0),
                                          std::ptrdiff_t(cols) - 1);
      padded[i] = m.at(y, std::size_t(x));
    }
    float* o = out.row(y);
    std::fill(o, o + cols, 0.0f);
    for (std::size_t j = 0; j < taps; ++j) {
      const float wj = w[j];
      const float* src = padded.data() + j;
      for (std::size_t x = 0; x < cols; ++x) o[x] += wj * src[x];
    }
  });
}

// out[y, x] = Σ_j w[j] · h[clamp(y + j − c), x], rows of output in parallel.
void convolve_columns_direct(const FloatMask& h, std::span<const float> w, FloatMask& out) {
  const std::size_t rows = h.rows, cols = h.cols, taps = w.size(), c = taps / 2;
  for_rows(rows, cols, [&](std::size_t y) {
    float* o = out.row(y);
    std::fill(o, o + cols, 0.0f);
    for (std::size_t j = 0; j < taps; ++j) {
      const std::ptrdiff_t k =
          std::clamp(std::ptrdiff_t(y + j) - std::ptrdiff_t(c), std::ptrdiff_t(0), std::ptrdiff_t(rows) - 1);
      const float* src = h.row(std::size_t(k));
      const float wj = w[j];
      for (std::size_t x = 0; x < cols; ++x) o[x] += wj * src[x];
    }
  });
}

// Rows of `m` correlated with `w` through the FFT, a batch of rows per
// task: each row edge-padded by taps/2, transformed, multiplied by the
// conjugate kernel spectrum and brought back scaled by 1/N.
FloatMask convolve_rows_fft(const FloatMaskView& m, std::span<const float> w) {
  const std::size_t rows = m.rows, cols = m.cols, taps = w.size(), pad = taps / 2;
  const std::size_t n = fft_length_at_least(cols + 2 * taps - 2);
  constexpr std::size_t kBatch = 32;
  FloatMask out(rows, cols);
  // Real transforms in OpenCV's packed form: half the work of complex ones,
  // and mulSpectrums multiplies packed spectra directly.
  cv::Mat kernel = cv::Mat::zeros(1, int(n), CV_32F), kernel_spectrum;
  std::copy(w.begin(), w.end(), kernel.ptr<float>());
  cv::dft(kernel, kernel_spectrum);
  const cv::Mat kernels = cv::repeat(kernel_spectrum, int(std::min(kBatch, rows)), 1);
  parallel_rows((rows + kBatch - 1) / kBatch, [&](std::size_t b, std::size_t e) {
    cv::Mat lines(int(kBatch), int(n), CV_32F), spectra, back;
    for (std::size_t blk = b; blk < e; ++blk) {
      const std::size_t y0 = blk * kBatch, count = std::min(kBatch, rows - y0);
      cv::Mat batch = lines.rowRange(0, int(count));
      for (std::size_t i = 0; i < count; ++i) {
        float* p = batch.ptr<float>(int(i));
        const std::size_t y = y0 + i;
        std::fill(p, p + pad, m.at(y, 0));
        for (std::size_t x = 0; x < cols; ++x) p[pad + x] = m.at(y, x);
        std::fill(p + pad + cols, p + n, 0.0f);
        std::fill(p + pad + cols, p + 2 * pad + cols, m.at(y, cols - 1));
      }
      cv::dft(batch, spectra, cv::DFT_ROWS);
      cv::mulSpectrums(spectra, kernels.rowRange(0, int(count)), spectra, cv::DFT_ROWS, /*conjB=*/true);
      cv::idft(spectra, back, cv::DFT_ROWS | cv::DFT_REAL_OUTPUT | cv::DFT_SCALE);
      for (std::size_t i = 0; i < count; ++i) std::copy_n(back.ptr<float>(int(i)), cols, out.row(y0 + i));
    }
  });
  return out;
}

FloatMask transposed(const FloatMaskView& m) {
  return to_mask(FloatMaskView{m.data, m.cols, m.rows, m.col_stride, m.row_stride});
}

}  // namespace

std::vector<float> gaussian_taps(std::uint32_t taps, std::uint32_t centre, float sigma) {
  std::vector<float> w(taps);
  float sum = 0.0f;
  for (std::uint32_t j = 0; j < taps; ++j) {
    const float d = float(j) - float(centre);
    w[j] = std::exp(-(d * d) / (2.0f * sigma * sigma));
    sum += w[j];
  }
  for (float& v : w) v /= sum;
  return w;
}

FloatMask box_blur_3pass(const FloatMaskView& mask, std::uint32_t k) {
  FloatMask current = to_mask(mask);
  if (current.empty()) return current;
  const std::size_t r = k & ~1u;
  FloatMask horizontal(current.rows, current.cols);
  for (int round = 0; round < 3; ++round) {
    const FloatMaskView in = current.view();
    for_rows(current.rows, current.cols, [&](std::size_t y) {
      mask_kernels::box_row(in, y, r, std::span<float>(horizontal.row(y), horizontal.cols));
    });
    box_vertical(horizontal, current, r);
  }
  return current;
}

FloatMask blur_mask(const FloatMaskView& mask, std::uint32_t k) {
  if (mask.empty() || k == 0) return to_mask(mask);
  const std::vector<float> w = gaussian_taps(k, k / 2, float(k) / 6.0f);
  FloatMask h(mask.rows, mask.cols), out(mask.rows, mask.cols);
  convolve_rows_direct(mask, w, h);
  convolve_columns_direct(h, w, out);
  return out;
}

FloatMask dilate_mask(const FloatMaskView& mask, std::uint32_t k) {
  FloatMask h(mask.rows, mask.cols), out(mask.rows, mask.cols);
  if (mask.empty()) return out;
  const std::size_t r = k / 2, cols = mask.cols;
  // Padding with 0 equals cutting the window at the borders, since the
  // result has a floor of 0 anyway.
  const std::size_t reach = std::min(r, cols);
  for_rows(mask.rows, cols, [&](std::size_t y) {
    thread_local std::vector<float> padded;
    padded.assign(cols + 2 * reach, 0.0f);
    for (std::size_t x = 0; x < cols; ++x) padded[reach + x] = mask.at(y, x);
    float* o = h.row(y);
    std::fill(o, o + cols, 0.0f);
    // `v > o` is false for NaN, so a NaN never replaces the running maximum.
    for (std::size_t d = 0; d <= 2 * reach; ++d) {
      const float* src = padded.data() + d;
      for (std::size_t x = 0; x < cols; ++x) o[x] = src[x] > o[x] ? src[x] : o[x];
    }
  });
  for_rows(mask.rows, cols, [&](std::size_t y) {
    mask_kernels::dilate_column_max(h.view(), y, r, std::span<float>(out.row(y), cols));
  });
  return out;
}

FloatMask gaussian_blur(const FloatMaskView& mask, std::uint32_t k, float sigma) {
  if (mask.empty()) return to_mask(mask);
  const std::uint32_t taps = k | 1u;
  const float s = sigma > 0.0f ? sigma : ((float(taps) - 1.0f) * 0.5f - 1.0f) * 0.3f + 0.8f;
  const std::vector<float> w = gaussian_taps(taps, k / 2, s);
  if (k < kFftTaps) {
    FloatMask h(mask.rows, mask.cols), out(mask.rows, mask.cols);
    convolve_rows_direct(mask, w, h);
    convolve_columns_direct(h, w, out);
    return out;
  }
  // Columns as rows of the transpose, so both passes stream memory.
  const FloatMask rows_done = convolve_rows_fft(mask, w);
  const FloatMask columns = convolve_rows_fft(transposed(rows_done.view()), w);
  return transposed(columns.view());
}

}  // namespace zv::mask_utils
