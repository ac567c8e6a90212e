#pragma once

// RGBA float picture of the face models, nominal range 0..1, rows back to
// back.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv::face_cluster {

struct Rgba32fImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<float> data;  // width * height * 4

  Rgba32fImage() = default;
  Rgba32fImage(uint32_t w, uint32_t h, float fill = 0.0f) : width(w), height(h), data(size_t(w) * h * 4, fill) {}
  float* pixel(uint32_t x, uint32_t y) { return data.data() + (size_t(y) * width + x) * 4; }
  const float* pixel(uint32_t x, uint32_t y) const { return data.data() + (size_t(y) * width + x) * 4; }
};

}  // namespace zv::face_cluster
