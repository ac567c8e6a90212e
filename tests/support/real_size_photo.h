#pragma once

// Photos at a camera's real size, made at test time: the pixel size, the
// grain a sensor adds, and the RAW stand-in. Without Qt, so the engine's
// tests and the benchmarks share it; real_size_photo_files.h paints and
// writes the JPEG and PNG forms for the application's tests.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dng_writer.h"

namespace zv::testing_support {

// 24 megapixels, as a full-frame camera of today writes them.
inline constexpr uint32_t kRealSizeWidth = 6000;
inline constexpr uint32_t kRealSizeHeight = 4000;

namespace grain {
// Tests compile at -Og, which inlines nothing unasked: the grain of a
// 24-megapixel fixture took twice as long there.
[[gnu::always_inline]] inline uint64_t next(uint64_t& state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}
// The sum of four bytes, centred: close to a normal spread of 1.
[[gnu::always_inline]] inline float gauss(uint64_t bits) {
  const int sum = int(bits & 0xFF) + int(bits >> 8 & 0xFF) + int(bits >> 16 & 0xFF) + int(bits >> 24 & 0xFF);
  return float(sum - 510) / 147.8f;
}
// std::lround clamped to a byte, without the library call: v + 0.5 is exact
// in double, so its floor is lround's result for every v in [0, 255].
[[gnu::always_inline]] inline uint8_t rounded_byte(float v) {
  return uint8_t(int(double(std::clamp(v, 0.0f, 255.0f)) + 0.5));
}
}  // namespace grain

// Adds sensor grain to 8-bit RGB pixels `pixelBytes` apart (3 packed, 4 with
// a fourth byte left alone): noise that grows with the square root of the
// light, as photon noise does, `levels` its spread at mid grey, part of it
// shared by the three channels and part of each its own. The same seed gives
// the same grain.
inline void addSensorGrain(uint8_t* pixels, uint32_t width, uint32_t height, std::size_t stride,
                           std::size_t pixelBytes, float levels, uint32_t seed) {
  if (levels <= 0) return;
  uint64_t state = 0x9E3779B97F4A7C15ull ^ (uint64_t(seed) << 17 | seed);
  float spread[256];
  for (int v = 0; v < 256; ++v) spread[v] = levels * std::sqrt((v + 8) / 136.0f);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = pixels + std::size_t(y) * stride;
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = row + std::size_t(x) * pixelBytes;
      const uint64_t a = grain::next(state), b = grain::next(state);
      const float shared = grain::gauss(a) * 0.6f;
      const float own[3] = {grain::gauss(a >> 32), grain::gauss(b), grain::gauss(b >> 32)};
      for (int c = 0; c < 3; ++c) p[c] = grain::rounded_byte(p[c] + spread[p[c]] * (shared + own[c] * 0.8f));
    }
  }
}

// The RAW stand-in at [width] × [height]: an uncompressed Bayer DNG, its
// left half bright and its right half dark.
inline std::vector<uint8_t> realSizeRaw(uint32_t width = kRealSizeWidth, uint32_t height = kRealSizeHeight) {
  return DngWriter().write(width, height);
}

}  // namespace zv::testing_support
