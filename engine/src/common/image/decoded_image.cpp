/*
 * Converts decoded pictures between sample layouts and cuts rectangles out of them. The 8-bit
 * conversions share one path: the layout gives channel count and sample depth, convert8 walks the
 * pixels with them, and sample8 reduces each sample to 0..255. Pictures already in the wanted
 * layout skip that path and are copied or moved. The loops trust width, height and layout to
 * describe the buffer, so those fields must agree with its size before a call.
 */
#include "common/image/decoded_image.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zv {

int layout_channels(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::Gray8: case PixelLayout::Gray16: return 1;
    case PixelLayout::GrayAlpha8: case PixelLayout::GrayAlpha16: return 2;
    case PixelLayout::Rgb8: case PixelLayout::Rgb16: case PixelLayout::RgbF32: return 3;
    case PixelLayout::Rgba8: case PixelLayout::Rgba16: case PixelLayout::RgbaF32: return 4;
  }
  // Reached only for a value outside the enum; together with the one-byte fallback below, such a
  // layout is treated like Rgb8.
  return 3;
}

int layout_bytes_per_sample(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::Gray8: case PixelLayout::GrayAlpha8: case PixelLayout::Rgb8: case PixelLayout::Rgba8:
      return 1;
    case PixelLayout::Gray16: case PixelLayout::GrayAlpha16: case PixelLayout::Rgb16: case PixelLayout::Rgba16:
      return 2;
    case PixelLayout::RgbF32: case PixelLayout::RgbaF32: return 4;
  }
  return 1;
}

bool layout_has_alpha(PixelLayout layout) {
  int c = layout_channels(layout);
  return c == 2 || c == 4;
}

DecodedImage DecodedImage::from_rgb8(Rgb8Image image) {
  DecodedImage out;
  out.width = image.width;
  out.height = image.height;
  out.layout = PixelLayout::Rgb8;
  out.bytes = std::move(image.data);
  return out;
}

namespace {

// One sample as 0..255, whatever the layout's depth.
inline uint8_t sample8(const uint8_t* p, int depth, size_t index) {
  if (depth == 1) return p[index];
  if (depth == 2) {
    uint16_t v;
    std::memcpy(&v, p + index * 2, 2);
    // Adding 32767, about half the divisor, rounds to nearest: 128 gives 0, 129 gives 1 and 32768
    // gives 128. The largest sum, 65535 * 255 + 32767, still fits 32 bits.
    return uint8_t((uint32_t(v) * 255 + 32767) / 65535);
  }
  float f;
  std::memcpy(&f, p + index * 4, 4);
  // Written as a negated test so that NaN, for which every ordered comparison is false, becomes 0
  // along with negatives.
  if (!(f > 0.0f)) return 0;
  // The minimum is taken before the cast, because converting a float above 255 to uint8_t is
  // undefined; 0.5 becomes 128 and infinity becomes 255.
  return uint8_t(std::min(255.0f, std::floor(f * 255.0f + 0.5f)));
}

template <int OutChannels>
std::vector<uint8_t> convert8(const DecodedImage& image) {
  const size_t pixels = size_t(image.width) * image.height;
  const int c = layout_channels(image.layout);
  const int depth = layout_bytes_per_sample(image.layout);
  std::vector<uint8_t> out(pixels * OutChannels);
  const uint8_t* src = image.bytes.data();
  for (size_t i = 0; i < pixels; ++i) {
    const size_t base = i * size_t(c);
    uint8_t r, g, b, a = 255;
    if (c <= 2) {
      r = g = b = sample8(src, depth, base);
      if (c == 2) a = sample8(src, depth, base + 1);
    } else {
      r = sample8(src, depth, base);
      g = sample8(src, depth, base + 1);
      b = sample8(src, depth, base + 2);
      if (c == 4) a = sample8(src, depth, base + 3);
    }
    uint8_t* d = out.data() + i * OutChannels;
    d[0] = r;
    d[1] = g;
    d[2] = b;
    // Alpha is discarded for three channels, not blended, so a fully transparent red pixel comes
    // out as plain red.
    if constexpr (OutChannels == 4) d[3] = a;
  }
  return out;
}

}  // namespace

Rgb8Image to_rgb8(const DecodedImage& image) {
  Rgb8Image out{image.width, image.height, {}};
  if (image.layout == PixelLayout::Rgb8) {
    out.data = image.bytes;
  } else {
    out.data = convert8<3>(image);
  }
  return out;
}

Rgb8Image to_rgb8(DecodedImage&& image) {
  if (image.layout != PixelLayout::Rgb8) return to_rgb8(static_cast<const DecodedImage&>(image));
  Rgb8Image out{image.width, image.height, std::move(image.bytes)};
  // Resets the source to an empty 0x0 picture, so its sides do not go on describing bytes that
  // were moved away.
  image = DecodedImage{};
  return out;
}

DecodedImage to_rgba8(const DecodedImage& image) {
  DecodedImage out;
  out.width = image.width;
  out.height = image.height;
  out.layout = PixelLayout::Rgba8;
  out.bytes = image.layout == PixelLayout::Rgba8 ? image.bytes : convert8<4>(image);
  return out;
}

DecodedImage crop(const DecodedImage& image, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  DecodedImage out;
  out.width = width;
  out.height = height;
  out.layout = image.layout;
  const size_t bpp = image.bytes_per_pixel();
  out.bytes.resize(size_t(width) * height * bpp);
  for (uint32_t row = 0; row < height; ++row) {
    // The row is widened to size_t before multiplying, so large pictures do not wrap at 32 bits.
    // For x = 2, y = 1 in a 10-pixel-wide Rgb8 image, the first copy starts at byte (10 + 2) * 3 =
    // 36.
    const uint8_t* src = image.bytes.data() + ((size_t(y) + row) * image.width + x) * bpp;
    std::memcpy(out.bytes.data() + size_t(row) * width * bpp, src, size_t(width) * bpp);
  }
  return out;
}

Rgb8Image crop(const Rgb8Image& image, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  Rgb8Image out{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
  for (uint32_t row = 0; row < height; ++row) {
    const uint8_t* src = image.data.data() + ((size_t(y) + row) * image.width + x) * 3;
    std::memcpy(out.data.data() + size_t(row) * width * 3, src, size_t(width) * 3);
  }
  return out;
}

}  // namespace zv
