#pragma once

// Row operations of the skin and eye stages, each one output row per task on
// the data-parallel pool: the face-skin mask from a face's parsing, the
// integer box downscale and bilinear upscale around the smoothing model, and
// the ordering of an eye contour's crossings with a row.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bridge/face_parsing_data.hpp"
#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "portrait_retouching/masks/float_mask.hpp"

namespace zv::portrait_retouching {

struct FaceRegion {
  std::uint32_t left = 0, top = 0, width = 0, height = 0;
};

// Brows, eyes, eyeglasses, mouth and lips.
inline constexpr std::array<std::uint64_t, 8> kSkinExcludedClasses{2, 3, 4, 5, 6, 11, 12, 13};

// height × width values, row-major: max(skin − max(0, excluded…), 0) at each
// pixel centre of the region, by the single-value parsing lookup.
std::vector<float> parsing_skin_mask_rows(const FaceRegion& region, const bridge::FaceParsingData& parsing,
                                          std::span<const std::uint64_t> excluded = kSkinExcludedClasses);

}  // namespace zv::portrait_retouching

namespace zv::abpn_smoothing {

// Mean of each fx × fy block from the top-left corner, truncated; the
// leftover right columns and bottom rows take no part. Errors (naming the
// step): a factor of 0, a factor larger than the image, or pixel data
// shorter than width × height × 3.
Result<Rgb8Image> box_downscale_rows(const Rgb8Image& image, std::uint32_t fx, std::uint32_t fy);

// A model output [1, C, ih, iw] read through `at(c, y, x)`.
struct PlaneStack {
  const float* data = nullptr;
  std::size_t length = 0;  // floats behind data
  std::size_t channels = 0, rows = 0, cols = 0;
  std::ptrdiff_t channel_stride = 0, row_stride = 0, col_stride = 1;
};

// C planes of out_rows × out_cols, plane after plane, bilinear by pixel
// centres with unclamped fractions. Errors: an empty input or output, or
// strides that reach past `length`.
Result<std::vector<float>> bilinear_upscale_rows(const PlaneStack& input, std::size_t out_rows,
                                                 std::size_t out_cols);
// Rows first … last − 1 of each of those planes, plane after plane.
Result<std::vector<float>> bilinear_upscale_rows(const PlaneStack& input, std::size_t out_rows, std::size_t out_cols,
                                                 std::size_t first, std::size_t last);

}  // namespace zv::abpn_smoothing

namespace zv::eye_segmentation {

// Ascending, stable (insertion sort up to 20 values, merge sort beyond);
// NaN values go last in their original order.
void sort_crossings(std::vector<float>& crossings);

// Fills a closed contour into `mask` with 1.0, row by row, pairing the
// sorted crossings of each row (an odd last crossing is ignored).
void fill_contour(std::span<const float> xs, std::span<const float> ys, FloatMask& mask);

}  // namespace zv::eye_segmentation
