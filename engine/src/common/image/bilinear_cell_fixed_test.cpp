#include "common/image/bilinear_cell_fixed.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/image/bilinear_cell.hpp"

namespace zv::image_utils {
namespace {

Rgb8Image noise_image(uint32_t w, uint32_t h) {
  std::mt19937 rng(7);
  Rgb8Image img{w, h, std::vector<uint8_t>(std::size_t(w) * h * 3)};
  for (uint8_t& b : img.data) b = uint8_t(rng() & 255);
  return img;
}

// The f32 mix at (u, v), the far column and row cut at the last pixel.
std::array<uint8_t, 3> float_sample(const Rgb8Image& img, float u, float v) {
  const uint32_t x0 = uint32_t(u), y0 = uint32_t(v);
  return bilinear_cell(img, x0, y0, u - float(x0), v - float(y0));
}

TEST(FixedCell, RunsMatchTheFloatMixUpToTheLastColumnAndRow) {
  // Small images put every run near the end of the data, where the cell
  // must be copied out before its eight-byte reads.
  for (const auto& [w, h] : {std::pair{2u, 2u}, std::pair{3u, 2u}, std::pair{5u, 4u}, std::pair{17u, 3u}}) {
    const Rgb8Image img = noise_image(w, h);
    const FixedCellSource src(img);
    const float umax = float(w - 1), vmax = float(h - 1);
    struct Run {
      float u0, du, v0, dv;
      uint32_t n;
    };
    // Along the last row, down the last column, a diagonal into the far
    // corner, and a run that starts and ends outside (clamped).
    for (const Run& r : {Run{0, umax / 7, vmax, 0, 8}, Run{umax, 0, 0, vmax / 5, 6}, Run{0, umax / 9, 0, vmax / 9, 10},
                         Run{-2, umax / 3 + 1, vmax + 1, -0.5f, 7}}) {
      std::vector<uint8_t> out(std::size_t(r.n) * 3 + 1, 0xAB);
      sample_fixed_run(src, r.u0, r.du, r.v0, r.dv, r.n, out.data());
      EXPECT_EQ(out.back(), 0xAB) << "wrote past the run";
      for (uint32_t k = 0; k < r.n; ++k) {
        const float u = std::clamp(r.u0 + r.du * float(k), 0.0f, umax);
        const float v = std::clamp(r.v0 + r.dv * float(k), 0.0f, vmax);
        const auto want = float_sample(img, u, v);
        for (int c = 0; c < 3; ++c)
          EXPECT_LE(std::abs(int(out[k * 3 + c]) - int(want[c])), 1) << w << "x" << h << " k " << k << " c " << c;
      }
    }
    // The far corner itself is that pixel, exactly.
    uint8_t corner[3];
    sample_fixed_run(src, umax, 0, vmax, 0, 1, corner);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(corner[c], img.data[(std::size_t(h) * w - 1) * 3 + c]);
  }
}

TEST(FixedCell, HalvesAndWholePixelsAreExact) {
  const Rgb8Image img = noise_image(6, 5);
  const FixedCellSource src(img);
  for (uint32_t y = 0; y + 1 < 5; ++y)
    for (uint32_t x = 0; x + 1 < 6; ++x) {
      uint8_t whole[3], half[3];
      store_rgb(fixed_cell(src, x, y, fixed_cell_weights(0, 0)), whole);
      store_rgb(fixed_cell(src, x, y, fixed_cell_weights(0.5f, 0.5f)), half);
      for (int c = 0; c < 3; ++c) {
        const auto at = [&](uint32_t i, uint32_t j) { return int(img.data[(std::size_t(j) * 6 + i) * 3 + c]); };
        EXPECT_EQ(whole[c], at(x, y));
        const int sum = at(x, y) + at(x + 1, y) + at(x, y + 1) + at(x + 1, y + 1);
        EXPECT_EQ(half[c], (sum * 4096 + 8192) >> 14) << x << "," << y;  // the mean rounded half up
      }
    }
}

}  // namespace
}  // namespace zv::image_utils
