#include "portrait_retouching/masks/mask_filters.hpp"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/masks/mask_kernels.hpp"
#include "portrait_retouching/masks/mask_lanes.hpp"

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
      for (std::size_t i = 0; i < std::min(r, rows); ++i, ++count) mask_lanes::add_lines(sum.data(), in.row(i) + x0, w);
      for (std::size_t i = 0; i < rows; ++i) {
        if (i + r < rows) {
          mask_lanes::add_lines(sum.data(), in.row(i + r) + x0, w);
          ++count;
        }
        mask_lanes::divide_lines(out.row(i) + x0, sum.data(), float(count), w);
        if (i >= r) {
          mask_lanes::subtract_lines(sum.data(), in.row(i - r) + x0, w);
          --count;
        }
      }
    }
  });
}

// Horizontal box pass, eight rows at a time: the rows are interleaved so
// their running sums advance side by side in one register instead of one
// serial add chain per row, then written back row by row.
void box_horizontal(const FloatMaskView& in, FloatMask& out, std::size_t r) {
  const std::size_t rows = in.rows, cols = in.cols;
  constexpr std::size_t kLanes = 8;
  parallel_rows((rows + kLanes - 1) / kLanes, [&](std::size_t b, std::size_t e) {
    std::vector<float> lines(cols * kLanes, 0.0f), means(cols * kLanes);
    for (std::size_t blk = b; blk < e; ++blk) {
      const std::size_t y0 = blk * kLanes, n = std::min(kLanes, rows - y0);
      for (std::size_t k = 0; k < n; ++k)
        for (std::size_t x = 0; x < cols; ++x) lines[x * kLanes + k] = in.at(y0 + k, x);
      mask_lanes::box_mean_lanes(lines.data(), cols, r, means.data());
      for (std::size_t k = 0; k < n; ++k) {
        float* o = out.row(y0 + k);
        for (std::size_t x = 0; x < cols; ++x) o[x] = means[x * kLanes + k];
      }
    }
  }, std::max<std::size_t>(1, rows_per_task(cols) / kLanes));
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
    thread_local std::vector<const float*> from;
    from.resize(taps);
    for (std::size_t j = 0; j < taps; ++j) from[j] = padded.data() + j;
    mask_lanes::weighted_sum(out.row(y), from.data(), w.data(), taps, cols);
  });
}

// Columns are cut into blocks of this many; a block of every row stays in
// cache while its column pass runs, and it is written back in place.
constexpr std::size_t kColumnBlock = 128;

// Runs fn(x0, width, block, scratch) per block of columns of `mask` in
// parallel; `block` holds rows × width values of those columns, copied out
// first, so fn may overwrite the columns in `mask`. `scratch` is fn's to
// use; both live as long as one task.
template <typename BlockFn>
void for_column_blocks(FloatMask& mask, BlockFn&& fn) {
  const std::size_t rows = mask.rows, cols = mask.cols;
  parallel_rows((cols + kColumnBlock - 1) / kColumnBlock, [&](std::size_t b, std::size_t e) {
    std::vector<float> block, scratch;
    for (std::size_t blk = b; blk < e; ++blk) {
      const std::size_t x0 = blk * kColumnBlock, width = std::min(kColumnBlock, cols - x0);
      block.resize(rows * width);
      for (std::size_t y = 0; y < rows; ++y) std::copy_n(mask.row(y) + x0, width, block.data() + y * width);
      fn(x0, width, static_cast<const float*>(block.data()), scratch);
    }
  });
}

// h[y, x] ← Σ_j w[j] · h[clamp(y + j − c), x], in place, taps in order.
void convolve_columns_direct(FloatMask& h, std::span<const float> w) {
  const std::size_t rows = h.rows, taps = w.size(), c = taps / 2;
  for_column_blocks(h, [&](std::size_t x0, std::size_t width, const float* block, std::vector<float>&) {
    std::vector<const float*> from(taps);
    for (std::size_t y = 0; y < rows; ++y) {
      for (std::size_t j = 0; j < taps; ++j) {
        const std::ptrdiff_t k =
            std::clamp(std::ptrdiff_t(y + j) - std::ptrdiff_t(c), std::ptrdiff_t(0), std::ptrdiff_t(rows) - 1);
        from[j] = block + std::size_t(k) * width;
      }
      mask_lanes::weighted_sum(h.row(y) + x0, from.data(), w.data(), taps, width);
    }
  });
}

// `count` lines of `len` samples correlated with `w` through the FFT, a
// batch of lines per task: each line edge-padded by taps/2, transformed,
// multiplied by the conjugate kernel spectrum and brought back scaled by
// 1/N. fill(first, count, lines, stride, at) writes sample s of line
// first + i to lines[i · stride + at + s]; take(first, count, results,
// stride) reads them back the same way from offset 0. Both get a whole
// batch, so a caller can move columns row by row.
template <typename Fill, typename Take>
void correlate_lines_fft(std::size_t count, std::size_t len, std::span<const float> w, Fill&& fill, Take&& take) {
  const std::size_t taps = w.size(), pad = taps / 2;
  const std::size_t n = fft_length_at_least(len + 2 * taps - 2);
  constexpr std::size_t kBatch = 32;
  // Real transforms in OpenCV's packed form: half the work of complex ones,
  // and mulSpectrums multiplies packed spectra directly.
  cv::Mat kernel = cv::Mat::zeros(1, int(n), CV_32F), kernel_spectrum;
  std::copy(w.begin(), w.end(), kernel.ptr<float>());
  cv::dft(kernel, kernel_spectrum);
  const cv::Mat kernels = cv::repeat(kernel_spectrum, int(std::min(kBatch, count)), 1);
  parallel_rows((count + kBatch - 1) / kBatch, [&](std::size_t b, std::size_t e) {
    cv::Mat lines(int(kBatch), int(n), CV_32F), spectra, back;
    for (std::size_t blk = b; blk < e; ++blk) {
      const std::size_t first = blk * kBatch, batch_lines = std::min(kBatch, count - first);
      cv::Mat batch = lines.rowRange(0, int(batch_lines));
      fill(first, batch_lines, lines.ptr<float>(), n, pad);
      for (std::size_t i = 0; i < batch_lines; ++i) {
        float* p = batch.ptr<float>(int(i));
        std::fill(p, p + pad, p[pad]);
        std::fill(p + pad + len, p + n, 0.0f);
        std::fill(p + pad + len, p + 2 * pad + len, p[pad + len - 1]);
      }
      cv::dft(batch, spectra, cv::DFT_ROWS);
      cv::mulSpectrums(spectra, kernels.rowRange(0, int(batch_lines)), spectra, cv::DFT_ROWS, /*conjB=*/true);
      cv::idft(spectra, back, cv::DFT_ROWS | cv::DFT_REAL_OUTPUT | cv::DFT_SCALE);
      CV_Assert(back.isContinuous());
      take(first, batch_lines, back.ptr<float>(), n);
    }
  });
}

// The rows of `m` through the FFT into `out`.
void convolve_rows_fft(const FloatMaskView& m, std::span<const float> w, FloatMask& out) {
  const std::size_t cols = m.cols;
  correlate_lines_fft(
      m.rows, cols, w,
      [&](std::size_t y0, std::size_t count, float* lines, std::size_t stride, std::size_t at) {
        for (std::size_t i = 0; i < count; ++i) {
          float* p = lines + i * stride + at;
          for (std::size_t x = 0; x < cols; ++x) p[x] = m.at(y0 + i, x);
        }
      },
      [&](std::size_t y0, std::size_t count, const float* back, std::size_t stride) {
        for (std::size_t i = 0; i < count; ++i) std::copy_n(back + i * stride, cols, out.row(y0 + i));
      });
}

// The columns of `h` through the FFT, in place: each batch owns its
// columns, gathered and scattered row by row.
void convolve_columns_fft(FloatMask& h, std::span<const float> w) {
  const std::size_t rows = h.rows;
  correlate_lines_fft(
      h.cols, rows, w,
      [&](std::size_t x0, std::size_t count, float* lines, std::size_t stride, std::size_t at) {
        for (std::size_t y = 0; y < rows; ++y) {
          const float* r = h.row(y) + x0;
          for (std::size_t i = 0; i < count; ++i) lines[i * stride + at + y] = r[i];
        }
      },
      [&](std::size_t x0, std::size_t count, const float* back, std::size_t stride) {
        for (std::size_t y = 0; y < rows; ++y) {
          float* r = h.row(y) + x0;
          for (std::size_t i = 0; i < count; ++i) r[i] = back[i * stride + y];
        }
      });
}
// out[i] = max(line[i … i + w − 1]) for i < n, with line holding n + w − 1
// values: windows of doubling width, computed in place, then one
// overlapping pair per output. The line is used up.
void window_max_line(std::vector<float>& line, std::size_t w, float* out, std::size_t n) {
  std::size_t s = 1;
  for (; 2 * s <= w; s *= 2) mask_lanes::max_of(line.data(), line.data(), line.data() + s, line.size() - s);
  mask_lanes::max_of(out, line.data(), line.data() + (w - s), n);
}

// Column maxima over 2r + 1 rows cut at the borders, for the rows × width
// block of columns x0 … x0 + width − 1, written into `out`. Running maxima
// forward and backward within segments of w = 2r + 1 padded rows give every
// window from two values, whatever r is.
void window_max_columns(const float* block, std::size_t rows, std::size_t width, std::size_t r,
                        std::vector<float>& scratch, FloatMask& out, std::size_t x0) {
  const std::size_t w = 2 * r + 1, padded = rows + 2 * r;
  scratch.assign(2 * padded * width, 0.0f);
  float* forward = scratch.data();
  float* backward = forward + padded * width;
  for (std::size_t y = 0; y < rows; ++y) std::copy_n(block + y * width, width, forward + (y + r) * width);
  for (std::size_t j = padded; j-- > 0;) {
    float* b = backward + j * width;
    const float* f = forward + j * width;
    if (j == padded - 1 || j % w == w - 1) {
      std::copy_n(f, width, b);
    } else {
      mask_lanes::max_of(b, f, b + width, width);
    }
  }
  for (std::size_t j = 1; j < padded; ++j) {
    if (j % w != 0) mask_lanes::max_of(forward + j * width, forward + j * width, forward + (j - 1) * width, width);
  }
  for (std::size_t y = 0; y < rows; ++y) {
    mask_lanes::max_of(out.row(y) + x0, backward + y * width, forward + (y + w - 1) * width, width);
  }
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
    box_horizontal(current.view(), horizontal, r);
    box_vertical(horizontal, current, r);
  }
  return current;
}

FloatMask blur_mask(const FloatMaskView& mask, std::uint32_t k) {
  if (mask.empty() || k == 0) return to_mask(mask);
  const std::vector<float> w = gaussian_taps(k, k / 2, float(k) / 6.0f);
  FloatMask out(mask.rows, mask.cols);
  convolve_rows_direct(mask, w, out);
  convolve_columns_direct(out, w);
  return out;
}

FloatMask dilate_mask(const FloatMaskView& mask, std::uint32_t k) {
  FloatMask out(mask.rows, mask.cols);
  if (mask.empty()) return out;
  const std::size_t r = k / 2, rows = mask.rows, cols = mask.cols;
  // Values are floored at 0 before any comparison: NaN and negatives become
  // 0, which they could never beat anyway, and padding with 0 then equals
  // cutting the window at the borders. A maximum is exact in any order, so
  // the passes below give the plain window maximum bit for bit.
  const std::size_t rh = std::min(r, cols);
  for_rows(rows, cols, [&](std::size_t y) {
    thread_local std::vector<float> line;
    line.assign(cols + 2 * rh, 0.0f);
    for (std::size_t x = 0; x < cols; ++x) {
      const float v = mask.at(y, x);
      line[rh + x] = v > 0.0f ? v : 0.0f;
    }
    window_max_line(line, 2 * rh + 1, out.row(y), cols);
  });
  const std::size_t rv = std::min(r, rows);
  for_column_blocks(out, [&](std::size_t x0, std::size_t width, const float* block, std::vector<float>& scratch) {
    window_max_columns(block, rows, width, rv, scratch, out, x0);
  });
  return out;
}

FloatMask gaussian_blur(const FloatMaskView& mask, std::uint32_t k, float sigma) {
  if (mask.empty()) return to_mask(mask);
  const std::uint32_t taps = k | 1u;
  const float s = sigma > 0.0f ? sigma : ((float(taps) - 1.0f) * 0.5f - 1.0f) * 0.3f + 0.8f;
  const std::vector<float> w = gaussian_taps(taps, k / 2, s);
  FloatMask out(mask.rows, mask.cols);
  if (k < kFftTaps) {
    convolve_rows_direct(mask, w, out);
    convolve_columns_direct(out, w);
  } else {
    convolve_rows_fft(mask, w, out);
    convolve_columns_fft(out, w);
  }
  return out;
}

}  // namespace zv::mask_utils
