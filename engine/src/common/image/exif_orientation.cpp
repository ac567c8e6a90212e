/*
 * Turns stored pixels upright by walking the output grid and asking, for each upright pixel, which
 * stored pixel belongs there. Both apply_orientation overloads hand their buffer to reorient,
 * which sizes the result, and then take over the new sides it reports. Whole pixels are moved as
 * opaque bytes, so sample depth and channel count do not matter.
 */
#include "common/image/exif_orientation.hpp"

#include <cstring>
#include <utility>

namespace zv {

ExifOrientation orientation_from_exif(uint32_t number) {
  if (number >= 1 && number <= 8) return ExifOrientation(number);
  return ExifOrientation::Identity;
}

// Relies on the enum values being the EXIF numbers, with the side-swapping ones last.
bool orientation_swaps_sides(ExifOrientation o) { return uint8_t(o) >= 5; }

namespace {

// Source coordinate of upright pixel (x, y) for a stored grid of w x h.
inline void source_of(ExifOrientation o, uint32_t w, uint32_t h, uint32_t x, uint32_t y, uint32_t& sx,
                      uint32_t& sy) {
  sx = x;
  sy = y;
  switch (o) {
    case ExifOrientation::Identity: break;
    case ExifOrientation::FlipHorizontal: sx = w - 1 - x; sy = y; break;
    case ExifOrientation::Rotate180: sx = w - 1 - x; sy = h - 1 - y; break;
    case ExifOrientation::FlipVertical: sx = x; sy = h - 1 - y; break;
    case ExifOrientation::Rotate90Flip: sx = y; sy = x; break;
    // For a stored grid 3 wide and 2 high the output is 2 wide and 3 high: upright (0, 0) comes
    // from stored (0, 1), the bottom left, and upright (1, 0) from stored (0, 0).
    case ExifOrientation::Rotate90: sx = y; sy = h - 1 - x; break;
    case ExifOrientation::Rotate270Flip: sx = w - 1 - y; sy = h - 1 - x; break;
    case ExifOrientation::Rotate270: sx = w - 1 - y; sy = x; break;
  }
}

std::vector<uint8_t> reorient(const std::vector<uint8_t>& src, uint32_t w, uint32_t h, size_t bpp,
                              ExifOrientation o, uint32_t& out_w, uint32_t& out_h) {
  const bool swap = orientation_swaps_sides(o);
  out_w = swap ? h : w;
  out_h = swap ? w : h;
  std::vector<uint8_t> dst(size_t(out_w) * out_h * bpp);
  for (uint32_t y = 0; y < out_h; ++y) {
    uint8_t* row = dst.data() + size_t(y) * out_w * bpp;
    for (uint32_t x = 0; x < out_w; ++x) {
      uint32_t sx, sy;
      source_of(o, w, h, x, y, sx, sy);
      std::memcpy(row + size_t(x) * bpp, src.data() + (size_t(sy) * w + sx) * bpp, bpp);
    }
  }
  return dst;
}

}  // namespace

DecodedImage apply_orientation(DecodedImage image, ExifOrientation o) {
  // A picture with a zero side has no pixels to move and keeps its sides as given, even for
  // orientations that would swap them.
  if (o == ExifOrientation::Identity || image.width == 0 || image.height == 0) return image;
  uint32_t w, h;
  image.bytes = reorient(image.bytes, image.width, image.height, image.bytes_per_pixel(), o, w, h);
  image.width = w;
  image.height = h;
  return image;
}

Rgb8Image apply_orientation(Rgb8Image image, ExifOrientation o) {
  if (o == ExifOrientation::Identity || image.width == 0 || image.height == 0) return image;
  uint32_t w, h;
  image.data = reorient(image.data, image.width, image.height, 3, o, w, h);
  image.width = w;
  image.height = h;
  return image;
}

}  // namespace zv
