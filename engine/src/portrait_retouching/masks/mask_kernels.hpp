#pragma once

// Line kernels of the mask filters: each computes one output row or column
// into a span the caller owns, so the filters can run lines on the
// data-parallel pool with no shared writes. `out` must hold exactly the
// line's length (cols for a row, rows for a column).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bridge/face_parsing_data.hpp"
#include "common/image/masks/face_parsing_masks.hpp"
#include "portrait_retouching/masks/float_mask.hpp"

namespace zv::mask_utils {

// out[i] = Σ_j kernel[j] · line[clamp(i + j − L/2, 0, n − 1)], L = kernel
// length (the tap at index L/2 sits on the output sample). An empty kernel
// gives zeros; an empty line gives nothing.
void convolve_1d(std::span<const float> line, std::span<const float> kernel, std::span<float> out);
std::vector<float> convolve_1d(std::span<const float> line, std::span<const float> kernel);

// The same filtering through the FFT of length n_fft (a power of two at
// least n + 2·(L/2) and at least L): the line is padded with L/2 copies of
// each end, correlated with the kernel, divided by n_fft. Equals
// convolve_1d for a symmetric kernel up to rounding. An n_fft that is too
// short is raised to the smallest that fits.
std::vector<float> convolve_rows_padded(std::span<const float> line, std::span<const float> kernel,
                                        std::size_t n_fft);

// Smallest power of two >= n (1 for n <= 1).
std::size_t fft_length_at_least(std::size_t n);

}  // namespace zv::mask_utils

namespace zv::mask_kernels {

// Row y / column x of `m` filtered by convolve_1d or convolve_rows_padded.
void convolve_row(const FloatMaskView& m, std::size_t y, std::span<const float> kernel, std::span<float> out);
void convolve_column(const FloatMaskView& m, std::size_t x, std::span<const float> kernel, std::span<float> out);
void convolve_row_padded(const FloatMaskView& m, std::size_t y, std::span<const float> kernel, std::size_t n_fft,
                         std::span<float> out);
void convolve_column_padded(const FloatMaskView& m, std::size_t x, std::span<const float> kernel,
                            std::size_t n_fft, std::span<float> out);

// Mean of line[max(0, i − r) .. min(n − 1, i + r)] over the samples actually
// in the window, by one running sum. r = 0 copies. `line` and `out` may not
// alias.
void box_line(const float* line, std::ptrdiff_t stride, std::size_t n, std::size_t r, float* out);
void box_row(const FloatMaskView& m, std::size_t y, std::size_t r, std::span<float> out);

// Output row y of a vertical dilation: max(0, m[k][x]) over k in
// max(0, y − r) .. min(H − 1, y + r); NaN never wins.
void dilate_column_max(const FloatMaskView& m, std::size_t y, std::size_t r, std::span<float> out);

// Bilinear row y of a resize to out.size() columns with pixel centres;
// the weights are taken against the clamped index (extrapolating within
// half a pixel of the top or left edge), values clamped to 0..1 when
// `clamp01`. `sample(y, x)` reads the source, src_rows × src_cols, neither 0.
template <typename Sample>
void resize_row_bilinear(Sample&& sample, std::size_t src_rows, std::size_t src_cols, float sx, float sy,
                         std::size_t y, bool clamp01, std::span<float> out);

// Row y of the face-protect region whose top-left corner is (ox, oy) in the
// image: the largest of 0 and every requested class's value at the image
// point, over every face (nearest map cell, halves away from zero).
void face_protect_row(std::span<const bridge::FaceParsingData> faces, std::span<const std::uint64_t> class_ids,
                      std::uint32_t ox, std::uint32_t oy, std::size_t y, std::span<float> out);

// One face's maps of the requested classes with the image rectangle outside
// which they all read 0, found once for a whole region: most of a group
// photo's region lies outside each face.
struct FaceProtectSource {
  models::ParsingInverse inv;
  std::vector<const float*> planes;
  models::ImageRect extent;
};

// The faces whose requested classes can be non-zero inside a width × height
// image; a face with none, or an unusable affine, is left out.
std::vector<FaceProtectSource> face_protect_sources(std::span<const bridge::FaceParsingData> faces,
                                                    std::span<const std::uint64_t> class_ids, std::uint32_t width,
                                                    std::uint32_t height);

// face_protect_row over prepared sources, equal to it bit for bit; the image
// must hold the row (sources made for at least ox + out.size() × oy + y + 1).
void face_protect_row(std::span<const FaceProtectSource> sources, std::uint32_t ox, std::uint32_t oy, std::size_t y,
                      std::span<float> out);

}  // namespace zv::mask_kernels

#include "portrait_retouching/masks/resize_row_bilinear.inl"
