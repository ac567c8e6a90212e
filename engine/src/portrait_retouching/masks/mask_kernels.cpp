/*
 * Computes single lines and rows of masks: correlations with repeated borders, box means, column
 * maxima and the protection values of faces. The row and column wrappers first gather a strided
 * line into a contiguous buffer and then pass it to the direct or the FFT correlation, while the
 * box and dilation kernels walk the strides in place. Results go into a span owned by the caller,
 * whose length must match the line. For faces, the sources are prepared once and then evaluated
 * row by row. The functions keep no state between calls.
 */
#include "portrait_retouching/masks/mask_kernels.hpp"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>

#include "common/image/masks/face_parsing_masks.hpp"

namespace zv::mask_utils {

// Correlates without flipping the kernel, so tap taps / 2 falls on the output's own sample. An
// empty kernel gives zeros. out must not overlap line, because later outputs still read earlier
// samples.
void convolve_1d(std::span<const float> line, std::span<const float> kernel, std::span<float> out) {
  const std::size_t n = line.size(), taps = kernel.size();
  assert(out.size() == n);
  if (n == 0) return;
  const std::ptrdiff_t half = std::ptrdiff_t(taps / 2), last = std::ptrdiff_t(n) - 1;
  for (std::size_t i = 0; i < n; ++i) {
    float sum = 0.0f;
    for (std::size_t j = 0; j < taps; ++j) {
      // The index is signed because it starts below 0: with 15 taps, i = 0 and j = 0 give −7,
      // which is clamped to sample 0. Unsigned arithmetic would wrap and clamp to the wrong end.
      const std::ptrdiff_t k = std::clamp(std::ptrdiff_t(i + j) - half, std::ptrdiff_t(0), last);
      sum += kernel[j] * line[std::size_t(k)];
    }
    out[i] = sum;
  }
}

std::vector<float> convolve_1d(std::span<const float> line, std::span<const float> kernel) {
  std::vector<float> out(line.size());
  convolve_1d(line, kernel, out);
  return out;
}

// Returns the smallest power of two that is not below n: 400 gives 512, and both 0 and 1 give 1.
std::size_t fft_length_at_least(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

// Gives the same result as convolve_1d up to rounding, by multiplying spectra. n_fft is only a
// lower bound.
std::vector<float> convolve_rows_padded(std::span<const float> line, std::span<const float> kernel,
                                        std::size_t n_fft) {
  const std::size_t n = line.size(), taps = kernel.size();
  if (n == 0) return {};
  const std::size_t pad = taps > 1 ? taps / 2 : 0;
  // The product of spectra is circular. Room for the line and both pads keeps the n outputs that
  // are read from wrapping round: the last one reads up to n + taps − 2, which is inside the
  // padded line.
  n_fft = std::max(n_fft, fft_length_at_least(std::max(n + 2 * pad, taps)));
  cv::Mat a = cv::Mat::zeros(1, int(n_fft), CV_32F), b = cv::Mat::zeros(1, int(n_fft), CV_32F);
  float* pa = a.ptr<float>();
  std::fill(pa, pa + pad, line.front());
  std::copy(line.begin(), line.end(), pa + pad);
  std::fill(pa + pad + n, pa + pad + n + pad, line.back());
  std::copy(kernel.begin(), kernel.end(), b.ptr<float>());
  cv::Mat fa, fb, product, back;
  cv::dft(a, fa, cv::DFT_COMPLEX_OUTPUT);
  cv::dft(b, fb, cv::DFT_COMPLEX_OUTPUT);
  // Conjugating the kernel's spectrum turns convolution into correlation, so back[i] = Σ
  // kernel[j]·a[i + j]. As the line starts at pad, back[0] is already centred on its first sample
  // and the result is read without an offset.
  cv::mulSpectrums(fa, fb, product, 0, /*conjB=*/true);
  // OpenCV leaves the inverse unscaled by default; DFT_SCALE divides by the transform length.
  cv::idft(product, back, cv::DFT_REAL_OUTPUT | cv::DFT_SCALE);
  const float* pb = back.ptr<float>();
  return std::vector<float>(pb, pb + n);
}

}  // namespace zv::mask_utils

namespace zv::mask_kernels {

using mask_utils::convolve_1d;
using mask_utils::convolve_rows_padded;

namespace {

std::vector<float> row_of(const FloatMaskView& m, std::size_t y) {
  std::vector<float> line(m.cols);
  for (std::size_t x = 0; x < m.cols; ++x) line[x] = m.at(y, x);
  return line;
}

// The correlations take contiguous spans, so a column has to be gathered through the view's
// strides first.
std::vector<float> column_of(const FloatMaskView& m, std::size_t x) {
  std::vector<float> line(m.rows);
  for (std::size_t y = 0; y < m.rows; ++y) line[y] = m.at(y, x);
  return line;
}

void copy_out(const std::vector<float>& from, std::span<float> out) {
  assert(out.size() == from.size());
  std::copy(from.begin(), from.end(), out.begin());
}

}  // namespace

void convolve_row(const FloatMaskView& m, std::size_t y, std::span<const float> kernel, std::span<float> out) {
  convolve_1d(row_of(m, y), kernel, out);
}

void convolve_column(const FloatMaskView& m, std::size_t x, std::span<const float> kernel, std::span<float> out) {
  convolve_1d(column_of(m, x), kernel, out);
}

void convolve_row_padded(const FloatMaskView& m, std::size_t y, std::span<const float> kernel, std::size_t n_fft,
                         std::span<float> out) {
  copy_out(convolve_rows_padded(row_of(m, y), kernel, n_fft), out);
}

void convolve_column_padded(const FloatMaskView& m, std::size_t x, std::span<const float> kernel,
                            std::size_t n_fft, std::span<float> out) {
  copy_out(convolve_rows_padded(column_of(m, x), kernel, n_fft), out);
}

// Slides one sum along the line: sample i + r enters, the mean is written, then sample i − r
// leaves. For n = 5 and r = 2 the counts are 3, 4, 5, 4, 3. out must not overlap line, because
// sample i − r is read again after out[i − r] has been written.
void box_line(const float* line, std::ptrdiff_t stride, std::size_t n, std::size_t r, float* out) {
  if (n == 0) return;
  float sum = 0.0f;
  std::size_t count = 0;
  // Loads the samples ahead of the first centre. When r ≥ n this takes the whole line, nothing
  // enters or leaves later, and each output is the mean of all n samples.
  for (std::size_t i = 0; i < std::min(r, n); ++i, ++count) sum += line[std::ptrdiff_t(i) * stride];
  for (std::size_t i = 0; i < n; ++i) {
    if (i + r < n) {
      sum += line[std::ptrdiff_t(i + r) * stride];
      ++count;
    }
    out[i] = sum / float(count);
    if (i >= r) {
      sum -= line[std::ptrdiff_t(i - r) * stride];
      --count;
    }
  }
}

void box_row(const FloatMaskView& m, std::size_t y, std::size_t r, std::span<float> out) {
  assert(out.size() == m.cols);
  if (m.empty()) return;
  box_line(m.data + std::ptrdiff_t(y) * m.row_stride, m.col_stride, m.cols, r, out.data());
}

// Takes the maximum over rows y − r to y + r within each column; neighbouring columns are not
// mixed. The initial fill supplies the floor of 0.
void dilate_column_max(const FloatMaskView& m, std::size_t y, std::size_t r, std::span<float> out) {
  assert(out.size() == m.cols);
  std::fill(out.begin(), out.end(), 0.0f);
  if (m.empty()) return;
  // Neither bound can wrap: lo stops at 0, and r is limited to the row count before it is added.
  // With 10 rows, y = 1 and r = 2 the range is 0 to 3. The empty check has to come first, since
  // rows − 1 would wrap at 0.
  const std::size_t lo = y >= r ? y - r : 0, hi = std::min(m.rows - 1, y + std::min(r, m.rows));
  for (std::size_t k = lo; k <= hi; ++k) {
    const float* row = m.data + std::ptrdiff_t(k) * m.row_stride;
    // `v > o` is false for NaN, so a NaN never replaces the running maximum.
    if (m.col_stride == 1) {
      for (std::size_t x = 0; x < m.cols; ++x) out[x] = row[x] > out[x] ? row[x] : out[x];
      continue;
    }
    for (std::size_t x = 0; x < m.cols; ++x) {
      const float v = row[std::ptrdiff_t(x) * m.col_stride];
      out[x] = v > out[x] ? v : out[x];
    }
  }
}

// Collects for each face what the rows need: the inverse transform, the extent and the planes of
// the wanted classes. A face lacking any of these is dropped. Planes are kept as bare pointers, so
// the memory behind them must outlive the sources. A repeated class id adds its plane twice, which
// does not change a maximum.
std::vector<FaceProtectSource> face_protect_sources(std::span<const bridge::FaceParsingData> faces,
                                                    std::span<const std::uint64_t> class_ids, std::uint32_t width,
                                                    std::uint32_t height) {
  std::vector<FaceProtectSource> sources;
  for (const bridge::FaceParsingData& face : faces) {
    const auto inv = models::parsing_inverse(face.affine);
    if (!inv) continue;
    const auto extent = models::class_extent(face, class_ids, width, height);
    if (!extent) continue;
    FaceProtectSource source{*inv, {}, *extent};
    for (std::uint64_t id : class_ids)
      if (const float* plane = models::parsing_plane(face, id)) source.planes.push_back(plane);
    if (!source.planes.empty()) sources.push_back(std::move(source));
  }
  return sources;
}

// Writes the largest sample over all sources and planes, at least 0. Pixel x of row y stands for
// image point (ox + x, oy + y).
void face_protect_row(std::span<const FaceProtectSource> sources, std::uint32_t ox, std::uint32_t oy, std::size_t y,
                      std::span<float> out) {
  std::fill(out.begin(), out.end(), 0.0f);
  // Summed in 64 bits so that a large offset cannot wrap round.
  const std::uint64_t iy = std::uint64_t(y) + oy;
  const float qy = float(iy);
  for (const FaceProtectSource& s : sources) {
    // The extent includes both ends. An empty row has to stop here, because the line below
    // subtracts 1 from its size.
    if (iy < s.extent.y0 || iy > s.extent.y1 || out.empty()) continue;
    // Outside the extent every value is 0, which cannot raise the row.
    const std::uint64_t last = std::uint64_t(ox) + out.size() - 1;
    if (last < s.extent.x0 || ox > s.extent.x1) continue;
    // Turns the overlap into indices of out. With ox = 100, 50 pixels and an extent of 120 to 200,
    // x runs from 20 to 49.
    const std::size_t x0 = s.extent.x0 > ox ? s.extent.x0 - ox : 0;
    const std::size_t x1 = std::min<std::uint64_t>(s.extent.x1, last) - ox;
    for (const float* plane : s.planes)
      for (std::size_t x = x0; x <= x1; ++x) {
        const float v = models::sample_at_image_point(plane, s.inv, float(std::uint64_t(x) + ox), qy);
        out[x] = v > out[x] ? v : out[x];
      }
  }
}

// Prepares the sources for this one row, with an image size that just reaches its last pixel: ox =
// 100, 50 pixels, oy = 20 and y = 3 give 150×24. For many rows, preparing the sources once and
// calling the other overload avoids repeating that work.
void face_protect_row(std::span<const bridge::FaceParsingData> faces, std::span<const std::uint64_t> class_ids,
                      std::uint32_t ox, std::uint32_t oy, std::size_t y, std::span<float> out) {
  const auto sources = face_protect_sources(faces, class_ids, std::uint32_t(ox + out.size()), std::uint32_t(oy + y + 1));
  face_protect_row(sources, ox, oy, y, out);
}

}  // namespace zv::mask_kernels
