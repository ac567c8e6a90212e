#pragma once

// The pixel work around the restoration model that needs no model: the
// square minimum filter whose cost does not depend on its window, the
// single-channel mask warp of the paste-back, and per-channel statistics.

#include <cstdint>
#include <span>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "portrait_retouching/masks/float_mask.hpp"
#include "utils/affine_transform.hpp"

namespace zv::face_restoration::codeformer_logic {

// Minimum over [i − r, min(i + r, n − 1)] for i ≥ r; the first r elements
// take the minimum of the first min(2r + 1, n) (block prefix and suffix
// minima, a fixed number of steps per element whatever r is). NaN never
// wins against a number. A negative r counts as 0.
std::vector<float> min_filter_line(std::span<const float> line, int32_t r);

// Square minimum of side 2·(k div 2) + 1 (k 0 or 1: a copy), rows then
// columns, clipped at the borders like min_filter_line. Row-major output.
FloatMask erode_mask(const FloatMaskView& mask, uint32_t k);

// `image` (width × height, one byte per pixel) sampled bilinearly at
// matrix(i, j) for every region pixel, 0 where the 2 × 2 neighbourhood
// leaves the image; divided by 255.
FloatMask warp_gray_mask(std::span<const uint8_t> image, uint32_t image_width, uint32_t image_height,
                         const affine_transform::Affine& region_to_image, uint32_t width, uint32_t height);

struct ChannelStats {
  float mean[3] = {0, 0, 0};
  float std[3] = {0, 0, 0};
};

// Means and sqrt(variance + 1e-5), sums in single precision row by row.
ChannelStats channel_mean_std(const Rgb8Image& image);

}  // namespace zv::face_restoration::codeformer_logic
