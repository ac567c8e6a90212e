#pragma once

// Small synthetic photos for the smart-pick tests.

#include <cstdint>
#include <functional>

#include "common/image/decoded_image.hpp"

namespace zv::smart_pick::testing {

// An 8-bit RGB photo whose every pixel has the grey value v(x, y).
inline DecodedImage grey_photo(uint32_t width, uint32_t height, const std::function<uint8_t(uint32_t, uint32_t)>& v) {
  DecodedImage image;
  image.width = width;
  image.height = height;
  image.layout = PixelLayout::Rgb8;
  image.bytes.resize(size_t(width) * height * 3);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t g = v(x, y);
      uint8_t* p = &image.bytes[(size_t(y) * width + x) * 3];
      p[0] = p[1] = p[2] = g;
    }
  return image;
}

inline DecodedImage flat_photo(uint32_t width, uint32_t height, uint8_t value) {
  return grey_photo(width, height, [value](uint32_t, uint32_t) { return value; });
}

// A fine checkerboard of 2-pixel cells: sharp at any size.
inline uint8_t checker(uint32_t x, uint32_t y) { return ((x / 2 + y / 2) % 2) ? 230 : 25; }

}  // namespace zv::smart_pick::testing
