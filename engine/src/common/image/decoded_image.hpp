#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv {

// 8-bit interleaved RGB, rows back to back from the top.
struct Rgb8Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> data;  // width * height * 3

  bool consistent() const { return data.size() >= size_t(width) * height * 3; }
};

// 8-bit RGBA with straight alpha, rows back to back from the top; bytes
// missing at the end read as transparent.
struct Rgba8Image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> data;  // width * height * 4
};

enum class PixelLayout : uint8_t {
  Gray8, GrayAlpha8, Rgb8, Rgba8,
  Gray16, GrayAlpha16, Rgb16, Rgba16,
  RgbF32, RgbaF32,
};

int layout_channels(PixelLayout layout);
int layout_bytes_per_sample(PixelLayout layout);
bool layout_has_alpha(PixelLayout layout);

// A decoded picture in one of ten layouts. Samples are stored in native byte
// order (uint16_t / float reinterpreted), interleaved, top row first.
struct DecodedImage {
  uint32_t width = 0;
  uint32_t height = 0;
  PixelLayout layout = PixelLayout::Rgb8;
  std::vector<uint8_t> bytes;

  size_t channels() const { return size_t(layout_channels(layout)); }
  size_t bytes_per_pixel() const { return channels() * size_t(layout_bytes_per_sample(layout)); }
  size_t row_bytes() const { return bytes_per_pixel() * width; }

  static DecodedImage from_rgb8(Rgb8Image image);
};

// Drops alpha, scales 16-bit down with rounding, clamps floats to 0..1.
Rgb8Image to_rgb8(const DecodedImage& image);
// The same, taking the bytes of an image already in RGB8 instead of copying.
Rgb8Image to_rgb8(DecodedImage&& image);

// Same conversion into 8-bit RGBA (opaque when the source has no alpha).
DecodedImage to_rgba8(const DecodedImage& image);

// Copies a rectangle that must lie inside the image.
DecodedImage crop(const DecodedImage& image, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
Rgb8Image crop(const Rgb8Image& image, uint32_t x, uint32_t y, uint32_t width, uint32_t height);

}  // namespace zv
