#pragma once

// Brush strokes painted into the mask of the region to fill (255 inside, 0
// outside) at the size the inpainting works at, and the mask grown by a
// few pixels in every direction.

#include <cstdint>
#include <vector>

#include "zorvik/bridge/records.hpp"

namespace zv::inpaint {

using bridge::InpaintStroke;
using ByteMask = std::vector<uint8_t>;

// Points and radii times `factor`; the eraser flag kept.
std::vector<InpaintStroke> scale_strokes(const std::vector<InpaintStroke>& strokes, float factor);

// Discs of the brush radius along every polyline, in list order (an eraser
// stamps 0). Far-away, huge or not-a-number values never reach outside the
// mask.
ByteMask rasterize_strokes(const std::vector<InpaintStroke>& strokes, uint32_t width, uint32_t height);

bool mask_is_empty(const ByteMask& mask);

// round(short side × 0.008), 3..24.
uint32_t dilation_radius(uint32_t width, uint32_t height);

// A (2r + 1)-square window, rows then columns: 255 where any pixel of the
// window is at least 128.
ByteMask dilate_mask(const ByteMask& mask, uint32_t width, uint32_t height, uint32_t radius);

}  // namespace zv::inpaint
