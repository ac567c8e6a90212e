#pragma once

// The two frames the colour-grading benchmarks grade: 2000 × 1333 and
// 6000 × 4000 of smooth gradients with a little hashed noise, made once.

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/image/working_rgb.hpp"

namespace zv::bench {

struct FrameSize {
  uint32_t w, h;
};
inline constexpr FrameSize kSizes[2] = {{2000, 1333}, {6000, 4000}};

inline const WorkingRgb& frame(int size) {
  static WorkingRgb frames[2];
  WorkingRgb& f = frames[size];
  if (f.data.empty()) {
    const auto [w, h] = kSizes[size];
    f = WorkingRgb{std::vector<float>(std::size_t(w) * h * 3), w, h};
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        float* p = f.data.data() + 3 * (std::size_t(y) * w + x);
        const float n = float((x * 2654435761u ^ y * 40503u) >> 24) / 2550.0f;
        p[0] = 0.05f + 0.6f * float(x) / float(w) + n;
        p[1] = 0.05f + 0.5f * (0.5f + 0.5f * std::sin(x * 0.01f) * std::cos(y * 0.013f)) + n;
        p[2] = 0.05f + 0.4f * float(y) / float(h) + n;
      }
  }
  return f;
}

}  // namespace zv::bench
