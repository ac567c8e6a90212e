#include "portrait_retouching/masks/mask_filters.hpp"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/color_grading/frame_buffer.hpp"
#include "portrait_retouching/masks/mask_kernels.hpp"
#include "portrait_retouching/masks/mask_lanes.hpp"
#include "portrait_retouching/masks/square_extremes.hpp"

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

// One round of the box blur: each row's running mean along the row, then
// each column's running mean down the rows, with windows of 2r + 1 cut at
// the borders. The passes run together over bands of rows: the row means
// live in a ring of rows only, so the column pass reads them from cache, and
// `out` may be the plane `in` views (a row's input is read before its output
// is written). Column sums run from the top in one order, whatever the cut.
class BoxRound {
 public:
  BoxRound(std::size_t rows, std::size_t cols, std::size_t r)
      : rows_(rows), cols_(cols), r_(r),
        band_(8 * std::max<std::size_t>(4, 2 * std::size_t(std::max(1, parallel_threads())))),
        ring_rows_(std::min(rows, band_ + 2 * r + 8)), ring_(ring_rows_ * cols), sums_(cols),
        counts_(rows) {
    std::size_t count = std::min(r, rows);
    for (std::size_t i = 0; i < rows; ++i) {
      if (i + r < rows) ++count;
      counts_[i] = float(count);
      if (i >= r) --count;
    }
  }

  void run(const FloatMaskView& in, FloatMask& out) {
    done_ = 0;
    for (std::size_t y0 = 0; y0 < rows_; y0 += band_) {
      const std::size_t y1 = std::min(rows_, y0 + band_);
      row_means_until(in, std::min(rows_, y1 + r_));
      column_means(y0, y1, out);
    }
  }

 private:
  float* ring_row(std::size_t y) { return ring_.data() + (y % ring_rows_) * cols_; }

  // Row means of every row below `until`, eight rows per task.
  void row_means_until(const FloatMaskView& in, std::size_t until) {
    if (done_ >= until) return;
    const std::size_t first = done_, groups = (until - first + 7) / 8;
    done_ = std::min(rows_, first + groups * 8);
    const bool rows_contiguous = in.col_stride == 1;
    parallel_rows(groups, [&](std::size_t b, std::size_t e) {
      thread_local std::vector<float> lines, gathered, spare;
      lines.resize(cols_ * 8);
      if (!rows_contiguous) gathered.resize(cols_ * 8);
      for (std::size_t g = b; g < e; ++g) {
        const std::size_t y0 = first + g * 8, n = std::min<std::size_t>(8, rows_ - y0);
        const float* from[8];
        float* to[8];
        for (std::size_t k = 0; k < 8; ++k) {
          // Lanes past the last row repeat it and write into a spare row.
          const std::size_t y = y0 + std::min(k, n - 1);
          if (rows_contiguous) {
            from[k] = in.data + std::ptrdiff_t(y) * in.row_stride;
          } else {
            float* line = gathered.data() + k * cols_;
            for (std::size_t x = 0; x < cols_; ++x) line[x] = in.at(y, x);
            from[k] = line;
          }
          if (k >= n) spare.resize(cols_);
          to[k] = k < n ? ring_row(y) : spare.data();
        }
        mask_lanes::box_mean_rows(from, cols_, r_, lines.data(), to);
      }
    }, std::max<std::size_t>(1, 512 / std::max<std::size_t>(cols_, 1)));
  }

  // Column means of rows [y0, y1) into `out`, per block of columns.
  void column_means(std::size_t y0, std::size_t y1, FloatMask& out) {
    constexpr std::size_t kBlock = 256;
    const std::size_t steps = y1 - y0;
    std::vector<const float*> enter(steps), leave(steps);
    std::vector<float*> to(steps);
    for (std::size_t i = y0; i < y1; ++i) {
      enter[i - y0] = i + r_ < rows_ ? ring_row(i + r_) : nullptr;
      leave[i - y0] = i >= r_ ? ring_row(i - r_) : nullptr;
      to[i - y0] = out.row(i);
    }
    parallel_rows((cols_ + kBlock - 1) / kBlock, [&](std::size_t b, std::size_t e) {
      for (std::size_t blk = b; blk < e; ++blk) {
        const std::size_t x0 = blk * kBlock, w = std::min(kBlock, cols_ - x0);
        float* sum = sums_.data() + x0;
        if (y0 == 0) {
          std::fill_n(sum, w, 0.0f);
          for (std::size_t i = 0; i < std::min(r_, rows_); ++i) mask_lanes::add_lines(sum, ring_row(i) + x0, w);
        }
        thread_local std::vector<const float*> enter_at, leave_at;
        thread_local std::vector<float*> to_at;
        enter_at.resize(steps), leave_at.resize(steps), to_at.resize(steps);
        for (std::size_t t = 0; t < steps; ++t) {
          enter_at[t] = enter[t] != nullptr ? enter[t] + x0 : nullptr;
          leave_at[t] = leave[t] != nullptr ? leave[t] + x0 : nullptr;
          to_at[t] = to[t] + x0;
        }
        mask_lanes::box_column_steps(sum, enter_at.data(), leave_at.data(), to_at.data(), counts_.data() + y0, steps,
                                     w);
      }
    }, 1);
  }

  std::size_t rows_, cols_, r_, band_, ring_rows_, done_ = 0;
  std::vector<float> ring_, sums_, counts_;
};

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
  if (mask.empty()) return to_mask(mask);
  // The plane is faulted in on the pool, in huge pages where granted.
  FloatMask out;
  out.rows = mask.rows, out.cols = mask.cols;
  out.values = color_grading::new_buffer(mask.rows * mask.cols);
  BoxRound round(mask.rows, mask.cols, k & ~1u);
  round.run(mask, out);
  round.run(out.view(), out);
  round.run(out.view(), out);
  return out;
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
  if (mask.empty()) return FloatMask(mask.rows, mask.cols);
  const std::size_t r = k / 2, rows = mask.rows, cols = mask.cols;
  if (r >= 1 && r <= kBandedRadius) return dilate_in_bands(mask, r);
  FloatMask out(rows, cols);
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
