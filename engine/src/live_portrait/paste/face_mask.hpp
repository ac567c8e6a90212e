#pragma once

// A face mask over a paste region: height × width × channels f32, values
// nominally 0..1, only channel 0 read. The view does not own its values;
// whoever holds the vector keeps it alive for the call.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zv::live_portrait {

struct FaceMaskView {
  std::span<const float> values;
  uint32_t width = 0, height = 0, channels = 3;

  // True when the mask holds at least `rows` × `cols` pixels of at least one
  // channel and its buffer is as long as its shape says.
  bool covers(uint32_t cols, uint32_t rows) const {
    return channels >= 1 && width >= cols && height >= rows &&
           values.size() >= std::size_t(width) * height * channels;
  }
  float at(uint32_t row, uint32_t col) const { return values[(std::size_t(row) * width + col) * channels]; }
};

// v clamped to 0..1, NaN read as 0.
inline float clamp_unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// An owned mask of three equal channels, as the mask builders return it.
struct FaceMask {
  uint32_t width = 0, height = 0;
  std::vector<float> values;  // height × width × 3

  FaceMaskView view() const { return {values, width, height, 3}; }
};

}  // namespace zv::live_portrait
