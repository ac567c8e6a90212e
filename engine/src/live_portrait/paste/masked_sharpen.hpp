#pragma once

// Sharpening under a face mask: each pixel moves away from its 5 × 5 mean
// by (v − mean) × m² × amount, the means taken from summed-area tables so
// the window costs the same at any size.

#include <cstdint>
#include <span>
#include <vector>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "live_portrait/paste/face_mask.hpp"

namespace zv::live_portrait {

// (width + 1) × (height + 1) table of one channel of width × height values;
// row 0 and column 0 are 0. `values` must hold width × height bytes.
std::vector<uint32_t> integral_image(std::span<const uint8_t> values, uint32_t width, uint32_t height);

// Mean of the 5 × 5 window around (x, y) cut at the borders; 0 for an
// empty window.
float box_mean_5x5(std::span<const uint32_t> table, uint32_t width, uint32_t height, uint32_t x, uint32_t y);

// Sharpens the top-left min(image, w × h) area in place where m² ≥ 0.06,
// truncating the result. Nothing happens for a zero side or an amount that
// is not a finite value above 0. Error (internal) when the mask does not
// cover the area.
Status sharpen_in_mask(Rgb8Image& image, uint32_t w, uint32_t h, const FaceMaskView& mask, float amount);

}  // namespace zv::live_portrait
