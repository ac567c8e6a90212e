#pragma once

// The one blend every renderer of a best group photo lays its fusion layers
// with, in layer order on one canvas with one base:
//   canvas = patch + (canvas − base) × (1 − m)
// so where the mask is 1 the layer's patch replaces the canvas, and where it
// is 0 the patch takes back what earlier layers changed relative to the base.

#include <cstdint>

#include "common/image/decoded_image.hpp"
#include "common/result.hpp"
#include "live_portrait/paste/face_mask.hpp"

namespace zv::live_portrait {

// Lays one layer over canvas in place. The patch is either w × h or the
// canvas's size. Skipped (canvas unchanged, success) when canvas and base
// differ in size, w or h is 0, the patch has neither size, or the region
// starts past the canvas; a region reaching past the canvas is cut at its
// edge. Error (internal) when an image is inconsistent or the mask does not
// cover the part of the region inside the canvas.
Status apply_fusion_layer(Rgb8Image& canvas, const Rgb8Image& patch, const Rgb8Image& base, uint32_t x,
                          uint32_t y, uint32_t w, uint32_t h, const FaceMaskView& mask);

}  // namespace zv::live_portrait
