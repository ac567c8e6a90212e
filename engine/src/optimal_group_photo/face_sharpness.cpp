/*
 * Measures sharpness as the variance of a Laplacian over a fixed grey grid, and compares one
 * person's readings across frames. The fixed grid makes readings from different face sizes
 * comparable, which the median comparison relies on.
 */
#include "optimal_group_photo/face_sharpness.hpp"

#include <algorithm>
#include <cmath>

namespace zv::optimal_group_photo {

namespace {
constexpr int kSide = 96;
}

std::optional<float> face_sharpness(const Rgb8Image& photo, float x, float y, float w, float h) {
  if (!photo.consistent() || photo.width == 0 || photo.height == 0) return std::nullopt;
  // Written as !(w > 0) so that NaN is rejected along with zero and negative sizes.
  if (!(w > 0) || !(h > 0) || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  const float x0 = std::max(x, 0.0f), y0 = std::max(y, 0.0f);
  const float x1 = std::min(x + w, float(photo.width)), y1 = std::min(y + h, float(photo.height));
  if (x1 - x0 < 1 || y1 - y0 < 1) return std::nullopt;
  std::vector<float> grey(size_t(kSide) * kSide);
  // A 480 px wide box gives cells 5 px wide; a 48 px one gives 0.5, so neighbouring cells repeat a
  // pixel.
  const float cw = (x1 - x0) / kSide, ch = (y1 - y0) / kSide;
  for (int gy = 0; gy < kSide; ++gy) {
    // Each cell averages the source pixels it covers, at least the one at its centre.
    const int sy0 = int(y0 + gy * ch), sy1 = std::max(sy0 + 1, int(y0 + (gy + 1) * ch));
    for (int gx = 0; gx < kSide; ++gx) {
      const int sx0 = int(x0 + gx * cw), sx1 = std::max(sx0 + 1, int(x0 + (gx + 1) * cw));
      double sum = 0;
      int n = 0;
      for (int sy = sy0; sy < std::min(sy1, int(photo.height)); ++sy)
        for (int sx = sx0; sx < std::min(sx1, int(photo.width)); ++sx) {
          const uint8_t* p = photo.data.data() + (size_t(sy) * photo.width + size_t(sx)) * 3;
          sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
          ++n;
        }
      grey[size_t(gy) * kSide + size_t(gx)] = n ? float(sum / n) : 0.0f;
    }
  }
  double sum = 0, sq = 0;
  int n = 0;
  // The outer ring is skipped because it lacks a neighbour on some side, which leaves 94 × 94
  // samples.
  for (int gy = 1; gy + 1 < kSide; ++gy)
    for (int gx = 1; gx + 1 < kSide; ++gx) {
      const size_t i = size_t(gy) * kSide + size_t(gx);
      const double lap = double(grey[i - 1]) + grey[i + 1] + grey[i - kSide] + grey[i + kSide] - 4.0 * grey[i];
      sum += lap;
      sq += lap * lap;
      ++n;
    }
  const double mean = sum / n;
  // Mean of squares less squared mean; rounding can push it just below zero on a flat face, hence
  // the floor.
  return float(std::max(0.0, sq / n - mean * mean));
}

// For readings 100, 90 and 30, the last is held against the median of 100 and 90: 0.35 × 95 =
// 33.25, so 30 is marked. The result keeps the input's positions, with missing faces left
// unmarked.
std::vector<bool> blurrier_than_burst(const std::vector<std::optional<float>>& sharpness) {
  std::vector<bool> out(sharpness.size(), false);
  for (size_t i = 0; i < sharpness.size(); ++i) {
    if (!sharpness[i]) continue;
    std::vector<float> others;
    for (size_t j = 0; j < sharpness.size(); ++j)
      if (j != i && sharpness[j]) others.push_back(*sharpness[j]);
    if (others.empty()) continue;
    const size_t mid = others.size() / 2;
    std::nth_element(others.begin(), others.begin() + mid, others.end());
    float median = others[mid];
    // After nth_element the smaller values all stand before mid, so their maximum is the lower of
    // the two middle values.
    if (others.size() % 2 == 0) median = (median + *std::max_element(others.begin(), others.begin() + mid)) / 2;
    out[i] = *sharpness[i] < kBlurRatio * median;
  }
  return out;
}

}  // namespace zv::optimal_group_photo
