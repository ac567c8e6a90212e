#pragma once

// A mask over a rectangle of an image, for a mask that is 0 everywhere
// else: a face's measured skin needs no image-size plane.

#include "common/image/masks/face_parsing_masks.hpp"
#include "portrait_retouching/masks/float_mask.hpp"

namespace zv {

struct MaskWindow {
  models::ImageRect rect;  // inclusive, in the image
  FloatMask mask;          // the rectangle's rows × columns

  // The value at image point (x, y): 0 outside the rectangle.
  float at_image(std::size_t y, std::size_t x) const {
    if (y < rect.y0 || y > rect.y1 || x < rect.x0 || x > rect.x1) return 0.0f;
    return mask.at(y - rect.y0, x - rect.x0);
  }
};

}  // namespace zv
