/*
 * Resamples float masks bilinearly by mapping each output pixel centre back to a source position,
 * v = (y + 0.5) · source / output − 0.5. The feather mask and the whole-mask resize share one
 * helper that makes a range of output rows, while the band resize runs the same kernel over a
 * source of which only some rows are held. Feather results stay unclamped; resampled skin masks
 * are clamped to 0..1.
 */
#include "portrait_retouching/masks/resized_masks.hpp"

#include <algorithm>
#include <cmath>

#include "common/image/masks/feather_mask.hpp"
#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/masks/mask_kernels.hpp"

namespace zv {
namespace {

// Rows first … last − 1 of the rows × cols resample.
FloatMask resample_rows(const FloatMaskView& src, std::size_t rows, std::size_t cols, bool clamp01, std::size_t first,
                        std::size_t last) {
  FloatMask out(last - first, cols);
  if (out.empty()) return out;
  // The ratios use the full size and the kernel gets first + y, the row's place in the whole
  // resample, so a band holds the same values as those rows of the full result.
  const float sx = float(src.cols) / float(cols), sy = float(src.rows) / float(rows);
  auto sample = [&](std::size_t y, std::size_t x) { return src.at(y, x); };
  parallel_rows(out.rows, [&](std::size_t b, std::size_t e) {
    for (std::size_t y = b; y < e; ++y)
      mask_kernels::resize_row_bilinear(sample, src.rows, src.cols, sx, sy, first + y, clamp01,
                                        std::span<float>(out.row(y), cols));
  }, 8);
  return out;
}

FloatMask resample(const FloatMaskView& src, std::size_t rows, std::size_t cols, bool clamp01) {
  return resample_rows(src, rows, cols, clamp01, 0, rows);
}

}  // namespace

FloatMask abpn_smoothing::feather_mask_for_size(std::uint32_t width, std::uint32_t height) {
  return resample(feather_mask(), height, width, false);
}

FloatMask abpn_smoothing::feather_mask_rows(std::uint32_t width, std::uint32_t height, std::uint32_t first,
                                            std::uint32_t last) {
  return resample_rows(feather_mask(), height, width, false, first, last);
}

Result<FloatMask> skin_adjustment::resize_mask_bilinear(const FloatMaskView& mask, std::size_t rows,
                                                        std::size_t columns) {
  // Tested before the empty checks: an own-size mask keeps values outside 0..1, and an empty mask
  // asked for its own shape is no error.
  if (rows == mask.rows && columns == mask.cols) return to_mask(mask);
  if (rows == 0 || columns == 0) return FloatMask(rows, columns);
  if (mask.empty()) return make_error("resize_mask_bilinear: 空蒙版无法缩放", "mask_empty");
  return resample(mask, rows, columns, true);
}

FloatMask skin_adjustment::resize_mask_bilinear_rows(const FloatMaskView& part, std::size_t source_first,
                                                    std::size_t source_rows, std::size_t rows, std::size_t columns,
                                                    std::size_t first, std::size_t last) {
  FloatMask out(last - first, columns);
  if (out.empty() || part.empty()) return out;
  // Copies without clamping, as the whole-mask resize does at its own size, so bands and the whole
  // agree.
  if (rows == source_rows && columns == part.cols) {
    for (std::size_t y = 0; y < out.rows; ++y)
      for (std::size_t x = 0; x < columns; ++x) out.row(y)[x] = part.at(first + y - source_first, x);
    return out;
  }
  const float sx = float(part.cols) / float(columns), sy = float(source_rows) / float(rows);
  // The kernel asks for rows of the full source. The subtraction is unsigned, so a row before
  // source_first would wrap to a huge index.
  auto sample = [&](std::size_t y, std::size_t x) { return part.at(y - source_first, x); };
  parallel_rows(out.rows, [&](std::size_t b, std::size_t e) {
    for (std::size_t y = b; y < e; ++y)
      mask_kernels::resize_row_bilinear(sample, source_rows, part.cols, sx, sy, first + y, true,
                                        std::span<float>(out.row(y), columns));
  }, 8);
  return out;
}

std::size_t skin_adjustment::resample_source_row(std::size_t source_rows, std::size_t rows, std::size_t y) {
  if (rows == source_rows) return y;
  const float sy = float(source_rows) / float(rows);
  // From 4 rows to 8, y = 5 gives v = 2.25 and row 2; y = 0 gives −0.25, whose floor −1 is raised
  // to 0 before the unsigned cast.
  const float v = (float(y) + 0.5f) * sy - 0.5f;
  return std::min<std::size_t>(std::size_t(std::max(std::floor(v), 0.0f)), source_rows - 1);
}

}  // namespace zv
