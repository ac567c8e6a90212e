#pragma once

// Image helpers of the text recognition: the white frame put around a photo
// before detection, the upright crop of each detected box, and the masked
// mean that scores a candidate region.

#include <array>
#include <cstdint>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"

namespace zv::ocr_utils {

inline constexpr uint32_t kPadding = 50;

// The photo inside a white border of 50 pixels on every side.
Rgb8Image pad_image(const Rgb8Image& photo);

// Mean of `scores` over the pixels where `mask` is non-zero (both width x
// height, row-major), summed in single precision in row order; 0 when no
// pixel is marked or the size is 0.
float masked_mean_score(const float* scores, const uint8_t* mask, uint32_t width, uint32_t height);

struct BoxPoint {
  uint32_t x = 0, y = 0;
};

// The upright crop of one box: its bounding rectangle cut out (clamped to
// the image), corners 0..3 (top-left, top-right, bottom-right, bottom-left)
// warped onto a rectangle of the top and left edge lengths with nearest
// sampling (white outside the cut), turned a quarter counter-clockwise when
// at least one and a half times taller than wide. A box whose top or left
// edge is shorter than one pixel gives an empty crop. Fails with "Failed to
// create projection transformation" for degenerate corners or fewer than
// four points.
Result<Rgb8Image> crop_box_image(const Rgb8Image& image, const std::vector<BoxPoint>& corners);

// One crop per box, in box order; stops at the first failure.
Result<std::vector<Rgb8Image>> crop_box_images(const Rgb8Image& image,
                                               const std::vector<std::vector<BoxPoint>>& boxes);

}  // namespace zv::ocr_utils
