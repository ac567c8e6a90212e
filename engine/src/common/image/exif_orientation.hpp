#pragma once

#include <cstdint>

#include "common/image/decoded_image.hpp"

namespace zv {

// The eight EXIF orientations, valued by their EXIF number.
enum class ExifOrientation : uint8_t {
  Identity = 1,
  FlipHorizontal = 2,
  Rotate180 = 3,
  FlipVertical = 4,
  Rotate90Flip = 5,   // transpose
  Rotate90 = 6,
  Rotate270Flip = 7,  // transverse
  Rotate270 = 8,
};

// Out-of-range numbers give Identity.
ExifOrientation orientation_from_exif(uint32_t number);
inline uint8_t exif_number(ExifOrientation o) { return uint8_t(o); }

// True for the four orientations that exchange width and height (5 to 8).
bool orientation_swaps_sides(ExifOrientation o);

// Turns stored pixels upright; Identity returns the input unchanged.
DecodedImage apply_orientation(DecodedImage image, ExifOrientation o);
Rgb8Image apply_orientation(Rgb8Image image, ExifOrientation o);

}  // namespace zv
