#include "portrait_retouching/masks/resized_masks.hpp"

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
  if (rows == mask.rows && columns == mask.cols) return to_mask(mask);
  if (rows == 0 || columns == 0) return FloatMask(rows, columns);
  if (mask.empty()) return make_error("resize_mask_bilinear: 空蒙版无法缩放", "mask_empty");
  return resample(mask, rows, columns, true);
}

}  // namespace zv
