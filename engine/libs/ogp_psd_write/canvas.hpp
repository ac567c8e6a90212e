#pragma once

// Placement of a fused patch on a transparent layer with a margin around it,
// so the layer can be retouched past the patch's edge in an image editor.

#include <cstdint>
#include <span>
#include <vector>

namespace zv::ogp_psd_write {

struct LayerCanvas {
  uint32_t left = 0;
  uint32_t top = 0;
  uint32_t width = 1;
  uint32_t height = 1;
  std::vector<uint8_t> rgba;  // width × height × 4, row-major
};

// Copies every patch pixel whose mask value is above 0 with alpha 255; soft
// edges travel in a user mask the caller builds. `rgb` and `mask` short of
// the patch size count as not covered. Never fails.
LayerCanvas padded_layer_canvas(uint32_t doc_width, uint32_t doc_height, uint32_t x, uint32_t y,
                                uint32_t patch_width, uint32_t patch_height, std::span<const uint8_t> rgb,
                                std::span<const float> mask, bool wide_margin);

// The margin around a patch whose shorter side is `shorter` (0 counts as 1).
uint32_t layer_margin(uint32_t shorter, bool wide_margin);

}  // namespace zv::ogp_psd_write
