#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zv::portrait_matting {

// 8-bit RGBA with straight (not premultiplied) alpha, rows top to bottom;
// alpha 0 is background, 255 subject.
struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> data;  // width * height * 4

  std::size_t pixels() const { return std::size_t(width) * height; }
  std::span<const uint8_t> bytes() const { return data; }
};

// A cut-out read where it lies (the bridge's byte list, or an RgbaImage).
struct RgbaView {
  const uint8_t* data = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;

  RgbaView() = default;
  RgbaView(const uint8_t* d, uint32_t w, uint32_t h) : data(d), width(w), height(h) {}
  RgbaView(const RgbaImage& image) : data(image.data.data()), width(image.width), height(image.height) {}  // NOLINT
  std::size_t pixels() const { return std::size_t(width) * height; }
};

}  // namespace zv::portrait_matting
