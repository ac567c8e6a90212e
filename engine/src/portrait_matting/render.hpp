#pragma once

// A matted subject made an opaque RGB picture: a background always painted
// (the given colour, else white; or a two-colour gradient), the subject
// laid over it moved and scaled, and the ID-photo crop cut out. Never fails.

#include <cstdint>
#include <optional>

#include "common/image/decoded_image.hpp"
#include "portrait_matting/background.hpp"
#include "portrait_matting/rgba_image.hpp"

namespace zv::portrait_matting {

// Options 1-17 of the ID-photo operations, in their wire order; pixels of
// the picture rendered.
struct MattingRender {
  std::optional<float> subject_dx, subject_dy, subject_scale;
  std::optional<float> crop_x, crop_y, crop_w, crop_h;
  MattingBackground background;
};

struct CropRect {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const CropRect&) const = default;
};

// The crop of a w x h picture: only with all four values, a positive width
// and height and a non-empty picture; edges rounded half away from zero,
// the corner limited into the picture and the size to 1 .. what is left.
std::optional<CropRect> resolve_crop(std::optional<float> x, std::optional<float> y, std::optional<float> w,
                                     std::optional<float> h, uint32_t width, uint32_t height);

// Copies of a rectangle inside the picture.
Rgb8Image crop_rgb(const Rgb8Image& image, const CropRect& r);
RgbaImage crop_rgba(const RgbaImage& image, const CropRect& r);

// The finished picture: w x h, or the crop's size.
Rgb8Image render_matting_rgb(RgbaView picture, const MattingRender& options);

}  // namespace zv::portrait_matting
