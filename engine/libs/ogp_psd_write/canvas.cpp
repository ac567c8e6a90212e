/*
 * Sizes a layer to a patch plus a margin, cuts it at the document's edges and copies the covered
 * pixels in. layer_margin works from the patch's shorter side, padded_extent turns that margin
 * into a start and length for each axis, and the copy then shifts document positions by that
 * start. Pixels left uncovered keep the zeros the buffer begins with.
 */
#include "ogp_psd_write/canvas.hpp"

#include <algorithm>
#include <cmath>

namespace zv::ogp_psd_write {

uint32_t layer_margin(uint32_t shorter, bool wide_margin) {
  const double s = std::max<uint32_t>(shorter, 1);
  if (wide_margin) return uint32_t(std::clamp(std::round(0.7 * s), 120.0, 480.0));
  return uint32_t(std::clamp(std::round(0.5 * s), 80.0, 360.0));
}

namespace {

// Start and length of one axis of the padded layer; an empty extent is 1.
void padded_extent(uint32_t doc, uint32_t pos, uint32_t size, uint32_t margin, uint32_t& start, uint32_t& length) {
  // Signed 64-bit sums keep a position smaller than the margin from wrapping: with doc 100, pos
  // 10, size 2 and margin 80, lo is 0 rather than -70 and hi is 92.
  const int64_t lo = std::max<int64_t>(0, int64_t(pos) - int64_t(margin));
  const int64_t hi = std::min<int64_t>(doc, int64_t(pos) + int64_t(size) + int64_t(margin));
  start = uint32_t(lo);
  length = hi > lo ? uint32_t(hi - lo) : 1;
}

}  // namespace

LayerCanvas padded_layer_canvas(uint32_t doc_width, uint32_t doc_height, uint32_t x, uint32_t y,
                                uint32_t patch_width, uint32_t patch_height, std::span<const uint8_t> rgb,
                                std::span<const float> mask, bool wide_margin) {
  const uint32_t margin = layer_margin(std::min(patch_width, patch_height), wide_margin);
  LayerCanvas c;
  padded_extent(doc_width, x, patch_width, margin, c.left, c.width);
  padded_extent(doc_height, y, patch_height, margin, c.top, c.height);
  c.rgba.assign(size_t(c.width) * c.height * 4, 0);
  for (uint32_t j = 0; j < patch_height; ++j) {
    const int64_t row = int64_t(y) - c.top + j;
    if (row < 0 || row >= int64_t(c.height)) continue;
    for (uint32_t i = 0; i < patch_width; ++i) {
      const size_t idx = size_t(j) * patch_width + i;
      // The negated comparison makes a NaN mask value count as uncovered too.
      if (idx >= mask.size() || idx * 3 + 2 >= rgb.size() || !(mask[idx] > 0.0f)) continue;
      const int64_t col = int64_t(x) - c.left + i;
      if (col < 0 || col >= int64_t(c.width)) continue;
      uint8_t* px = &c.rgba[(size_t(row) * c.width + size_t(col)) * 4];
      px[0] = rgb[idx * 3];
      px[1] = rgb[idx * 3 + 1];
      px[2] = rgb[idx * 3 + 2];
      px[3] = 255;
    }
  }
  return c;
}

}  // namespace zv::ogp_psd_write
