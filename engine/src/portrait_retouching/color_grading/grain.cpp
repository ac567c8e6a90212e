/*
 * Grain is a pure function of pixel position and luminance, with no generator state, so the result
 * doesn't depend on how rows are split between threads or bands. apply_grain inlines the hash that
 * grain_hash exposes, and the two must stay in step.
 */
#include "portrait_retouching/color_grading/grain.hpp"

#include <algorithm>
#include <cmath>

#include "common/parallel/parallel_rows.hpp"
#include "portrait_retouching/color_grading/color_space.hpp"
#include "portrait_retouching/color_grading/frame_buffer.hpp"

namespace zv::color_grading {

namespace {

constexpr uint32_t kStepX = 374761393u;
constexpr uint32_t kStepY = 668265263u;
constexpr uint32_t kMix = 0x5bd1e995u;

inline uint32_t finish(uint32_t h) {
  h = (h ^ (h >> 13)) * kMix;
  return h ^ (h >> 15);
}

// Divides by 2^32, then maps 0..1 to -1..1: hash 3914231485 gives about 0.8227.
inline float to_noise(uint32_t h) { return float(h) / 4294967296.0f * 2.0f - 1.0f; }

}  // namespace

uint32_t grain_hash(uint32_t x, uint32_t y) { return finish(x * kStepX + y * kStepY + kMix); }
float grain_noise(uint32_t x, uint32_t y) { return to_noise(grain_hash(x, y)); }

GrainPrepared prepare_grain(float amount) {
  GrainPrepared prep;
  prep.active = amount > 1e-5f;
  prep.scale = amount * 0.15f;
  return prep;
}

std::vector<float> apply_grain(const GrainPrepared& prep, std::span<const float> frame, uint32_t width,
                               uint32_t height, std::vector<float> storage, uint32_t first_row) {
  std::vector<float> out = reuse_buffer(std::move(storage), frame.size());
  parallel_rows(height, [&](std::size_t y0, std::size_t y1) {
    for (std::size_t y = y0; y < y1; ++y) {
      // Unsigned arithmetic wraps modulo 2^32, so adding kStepX per column gives the same value as
      // x * kStepX in grain_hash.
      uint32_t start = uint32_t(first_row + y) * kStepY + kMix;  // the per-row start, stepped per column
      for (std::size_t x = 0; x < width; ++x, start += kStepX) {
        const std::size_t i = y * width + x;
        const float* px = frame.data() + 3 * i;
        const float l = pp_lum(px[0], px[1], px[2]);
        // A parabola in luminance: 1 at 0.5, 0.75 at 0.25, and 0 from 1 upwards, where the max
        // stops it turning negative.
        const float w = 4.0f * l * std::max(1.0f - l, 0.0f);
        const float offset = to_noise(finish(start)) * prep.scale * w;
        for (int c = 0; c < 3; ++c) out[3 * i + c] = clamp0(px[c] + offset);
      }
    }
  });
  return out;
}

}  // namespace zv::color_grading
