/*
 * Measures how much of a picture is both clipped and flat. A value plane and its local deviation
 * plane are turned into a byte mask, the mask is flood-filled region by region, and only regions
 * that reach the minimum size add to the returned share. One row of limits, picked by sensitivity,
 * supplies the clip level, the flatness limit and the region size. The functions keep no state, so
 * the caller has to pass a deviation plane that was made from the same values.
 */
#include "smart_pick/exposure_common.hpp"

#include <algorithm>
#include <cmath>
#include <deque>

namespace zv::smart_pick::exposure_common {

namespace {

// The initialisers are positional and must follow the field order of ExposureLimits: here 4 and
// 253 are the 8-bit luma levels and 0.00055 is the region share.
constexpr ExposureLimits kWeak{4, 253, 1.1f, 0.0007f, 0.945f, 0.0035f, 0.00055f, 0.088f, 0.105f};
constexpr ExposureLimits kStandard{5, 252, 1.35f, 0.0011f, 0.975f, 0.0045f, 0.00044f, 0.065f, 0.078f};
constexpr ExposureLimits kStrong{8, 250, 1.65f, 0.0018f, 0.992f, 0.0056f, 0.00032f, 0.040f, 0.048f};
constexpr uint64_t kMinRegionFloor = 180;

template <typename Clipped>
float luma_fraction(const std::vector<float>& luma, const std::vector<float>& std, uint32_t width, uint32_t height,
                    int32_t sensitivity, Clipped clipped) {
  const size_t n = size_t(width) * height;
  // Both planes are read with one index below, so a size mismatch returns 0 before anything is
  // read.
  if (n == 0 || luma.size() != n || std.size() != n) return 0;
  const ExposureLimits& l = exposure_limits(sensitivity);
  std::vector<uint8_t> mask(n);
  // A clipped pixel next to texture fails the flatness test because its window reaches two pixels
  // out; a 10 × 10 white square in strong texture keeps only its inner 6 × 6.
  for (size_t i = 0; i < n; ++i) mask[i] = clipped(luma[i], l) && std[i] < l.std_limit;
  return large_region_fraction(mask, width, height, min_region_size(n, l.min_region_fraction));
}

}  // namespace

const ExposureLimits& exposure_limits(int32_t sensitivity) {
  if (sensitivity <= 0) return kWeak;
  return sensitivity == 1 ? kStandard : kStrong;
}

uint64_t min_region_size(uint64_t pixel_count, float fraction) {
  const uint64_t m = std::max<uint64_t>(uint64_t(std::llround(double(pixel_count) * double(fraction))), kMinRegionFloor);
  // Has to come before the subtraction below, where a count of 0 would wrap around.
  if (pixel_count <= 1) return 1;
  // Without this cap the floor of 180 could never be reached on a tiny plane: 100 pixels give 99,
  // so a fully clipped one still counts.
  return std::min(m, pixel_count - 1);
}

std::vector<float> local_std_5x5(const std::vector<float>& values, uint32_t width, uint32_t height) {
  std::vector<float> out(size_t(width) * height);
  if (out.empty() || values.size() < out.size()) return out;
  // Column sums over five clamped rows, then five clamped columns of those.
  std::vector<double> col(width), col_sq(width);
  for (uint32_t y = 0; y < height; ++y) {
    std::fill(col.begin(), col.end(), 0.0);
    std::fill(col_sq.begin(), col_sq.end(), 0.0);
    for (int dy = -2; dy <= 2; ++dy) {
      // The signed 64-bit step keeps y = 0, dy = -2 from wrapping; row 0 is then summed three
      // times, and each window still has 25 samples.
      const uint32_t ry = uint32_t(std::clamp<int64_t>(int64_t(y) + dy, 0, int64_t(height) - 1));
      const float* row = values.data() + size_t(ry) * width;
      for (uint32_t x = 0; x < width; ++x) {
        col[x] += row[x];
        col_sq[x] += double(row[x]) * row[x];
      }
    }
    for (uint32_t x = 0; x < width; ++x) {
      double s = 0, sq = 0;
      for (int dx = -2; dx <= 2; ++dx) {
        const uint32_t cx = uint32_t(std::clamp<int64_t>(int64_t(x) + dx, 0, int64_t(width) - 1));
        s += col[cx];
        sq += col_sq[cx];
      }
      const double mean = s * 0.04, mean_sq = sq * 0.04;
      // Rounding can leave the variance of a flat window slightly below zero; the root would then
      // be NaN, which fails the "below the limit" test.
      out[size_t(y) * width + x] = float(std::sqrt(std::max(mean_sq - mean * mean, 0.0)));
    }
  }
  return out;
}

float large_region_fraction(const std::vector<uint8_t>& mask, uint32_t width, uint32_t height, uint64_t min_region) {
  const size_t n = size_t(width) * height;
  if (n == 0 || mask.size() < n) return 0;
  std::vector<uint8_t> visited(n);
  std::deque<size_t> queue;
  uint64_t total = 0;
  for (size_t start = 0; start < n; ++start) {
    if (!mask[start] || visited[start]) continue;
    visited[start] = 1;
    queue.push_back(start);
    uint64_t count = 0;
    while (!queue.empty()) {
      const size_t i = queue.front();
      queue.pop_front();
      ++count;
      const int64_t x = int64_t(i % width), y = int64_t(i / width);
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int64_t nx = x + dx, ny = y + dy;
          // The bounds are checked on coordinates, not on the index, since the right neighbour of
          // a row's last pixel would otherwise be the first pixel of the next row.
          if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= int64_t(width) || ny >= int64_t(height)) continue;
          const size_t j = size_t(ny) * width + size_t(nx);
          if (mask[j] && !visited[j]) {
            // Marked when queued rather than when taken out, so a pixel with several set
            // neighbours is queued and counted once.
            visited[j] = 1;
            queue.push_back(j);
          }
        }
    }
    if (count >= min_region) total += count;
  }
  return float(double(total) / double(n));
}

float overexposed_fraction(const std::vector<float>& luma, const std::vector<float>& std, uint32_t width,
                           uint32_t height, int32_t sensitivity) {
  return luma_fraction(luma, std, width, height, sensitivity,
                       [](float v, const ExposureLimits& l) { return v >= l.over_luma; });
}

float underexposed_fraction(const std::vector<float>& luma, const std::vector<float>& std, uint32_t width,
                            uint32_t height, int32_t sensitivity) {
  return luma_fraction(luma, std, width, height, sensitivity,
                       [](float v, const ExposureLimits& l) { return v <= l.under_luma; });
}

}  // namespace zv::smart_pick::exposure_common
