/*
 * Weakens a soft mask by an optional exclusion, drops what is left below the cut, then blurs. The
 * order matters: the cut judges the weakened values, and the blur may bring back values below the
 * cut at the edges.
 */
#include "portrait_retouching/masks/soft_mask_clean.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/masks/mask_filters.hpp"

namespace zv::mask_utils {

Result<FloatMask> clean_soft_mask(const std::optional<FloatMaskView>& exclusion, const FloatMaskView& mask) {
  // The loop reads the exclusion at the mask's own coordinates, so the shapes must match.
  if (exclusion && (exclusion->rows != mask.rows || exclusion->cols != mask.cols))
    return make_error("clean_soft_mask: 排除蒙版尺寸 " + std::to_string(exclusion->cols) + "x" +
                          std::to_string(exclusion->rows) + " 与蒙版 " + std::to_string(mask.cols) + "x" +
                          std::to_string(mask.rows) + " 不一致",
                      "mask_shape");
  FloatMask e = to_mask(mask);
  parallel_rows(e.rows, [&](std::size_t b, std::size_t end) {
    for (std::size_t y = b; y < end; ++y) {
      float* row = e.row(y);
      for (std::size_t x = 0; x < e.cols; ++x) {
        float v = row[x];
        if (exclusion) {
          const float ex = exclusion->at(y, x);
          // Capping at 1 keeps the factor from going negative. There is no lower cap: an exclusion
          // of −1 gives a factor of 2.
          const float keep = std::isnan(ex) ? 0.0f : 1.0f - std::min(ex, 1.0f);
          v = std::max(keep * v, 0.0f);
        }
        // `v >= cut` is false for NaN, which therefore becomes 0.
        row[x] = v >= kSoftMaskCut ? v : 0.0f;
      }
    }
  }, 16);
  return blur_mask(e, 15);
}

}  // namespace zv::mask_utils
