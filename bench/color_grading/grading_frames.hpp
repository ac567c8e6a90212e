#pragma once

// The two frames the colour-grading benchmarks grade: 2000 × 1333 and
// 6000 × 4000 of smooth gradients with a little hashed noise, made once
// (a tenth of each side in the smoke run).

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/image/working_rgb.hpp"
#include "../support/smoke.hpp"

namespace zv::bench {

struct FrameSize {
  uint32_t w, h;
};
inline const FrameSize kSizes[2] = {smoke_or(FrameSize{2000, 1333}, FrameSize{200, 133}),
                                    smoke_or(FrameSize{6000, 4000}, FrameSize{600, 400})};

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
