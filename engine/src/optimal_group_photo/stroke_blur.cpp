#include <algorithm>
#include <cmath>

#include "optimal_group_photo/clone_stamp.hpp"

namespace zv::optimal_group_photo::clone_stamp {

namespace {

// One 8-bit pass of a separable Gaussian over a w × h RGB block; samples past
// the edge repeat the edge pixel; sums are clamped and truncated.
std::vector<uint8_t> blur_pass(const std::vector<uint8_t>& src, uint32_t w, uint32_t h, const std::vector<float>& kernel,
                               bool horizontal) {
  const int radius = int(kernel.size() / 2);
  std::vector<uint8_t> dst(src.size());
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      float acc[3] = {0, 0, 0};
      for (int t = -radius; t <= radius; ++t) {
        const int64_t sx = horizontal ? std::clamp<int64_t>(int64_t(x) + t, 0, int64_t(w) - 1) : x;
        const int64_t sy = horizontal ? y : std::clamp<int64_t>(int64_t(y) + t, 0, int64_t(h) - 1);
        const uint8_t* p = &src[(size_t(sy) * w + size_t(sx)) * 3];
        const float k = kernel[size_t(t + radius)];
        for (int c = 0; c < 3; ++c) acc[c] += k * float(p[c]);
      }
      uint8_t* q = &dst[(size_t(y) * w + x) * 3];
      for (int c = 0; c < 3; ++c) q[c] = uint8_t(std::clamp(acc[c], 0.0f, 255.0f));
    }
  }
  return dst;
}

}  // namespace

void blur_strokes(Rgb8Image& image, std::span<const OgpCloneStampStroke* const> strokes, float blur_scale) {
  const std::optional<UnionStrokeMask> u = union_stroke_mask(image.width, image.height, strokes);
  if (!u) return;
  const float o = std::clamp(u->mean_opacity, 0.0f, 1.0f);
  const float sigma = std::clamp(0.65f + 1.1f * o, 0.5f, 2.2f) * std::max(blur_scale, 0.0f);
  // A Gaussian of no width is undefined: such a blur leaves the photo as it is.
  if (!(sigma > 0.0f)) return;
  const int64_t margin = std::max<int64_t>(3, 3 * int64_t(std::ceil(sigma)));
  const StrokeMask& m = u->mask;
  const int64_t rx0 = std::max<int64_t>(0, int64_t(m.x0) - margin);
  const int64_t rx1 = std::min<int64_t>(int64_t(image.width) - 1, int64_t(m.x0) + m.width + margin - 1);
  const int64_t ry0 = std::max<int64_t>(0, int64_t(m.y0) - margin);
  const int64_t ry1 = std::min<int64_t>(int64_t(image.height) - 1, int64_t(m.y0) + m.height + margin - 1);
  if (rx1 < rx0 || ry1 < ry0) return;
  const uint32_t rw = uint32_t(rx1 - rx0 + 1);
  const uint32_t rh = uint32_t(ry1 - ry0 + 1);
  std::vector<uint8_t> region(size_t(rw) * rh * 3);
  for (uint32_t y = 0; y < rh; ++y) {
    const uint8_t* src = &image.data[((size_t(ry0) + y) * image.width + size_t(rx0)) * 3];
    std::copy(src, src + size_t(rw) * 3, region.begin() + ptrdiff_t(size_t(y) * rw * 3));
  }
  const int kr = int(std::ceil(2.0f * sigma));
  std::vector<float> kernel(size_t(2 * kr + 1));
  float total = 0.0f;
  for (int j = -kr; j <= kr; ++j) {
    kernel[size_t(j + kr)] = std::exp(-float(j * j) / (2.0f * sigma * sigma));
    total += kernel[size_t(j + kr)];
  }
  for (float& k : kernel) k /= total;
  const std::vector<uint8_t> blurred = blur_pass(blur_pass(region, rw, rh, kernel, true), rw, rh, kernel, false);

  // The union coverage already carries each stroke's opacity: weighing the
  // blur by the mean opacity again would fade a stroke against what the
  // brush showed while painting.
  for (uint32_t y = m.y0; y < m.y0 + m.height; ++y) {
    for (uint32_t x = m.x0; x < m.x0 + m.width; ++x) {
      const float g = std::clamp(m.at(x, y), 0.0f, 1.0f);
      if (!(g > 0.0f)) continue;
      const size_t ri = ((size_t(y) - size_t(ry0)) * rw + (size_t(x) - size_t(rx0))) * 3;
      uint8_t* px = &image.data[(size_t(y) * image.width + x) * 3];
      for (size_t c = 0; c < 3; ++c) {
        const float b = float(blurred[ri + c]);
        px[c] = uint8_t(std::clamp(std::round(g * b + (1.0f - g) * float(px[c])), 0.0f, 255.0f));
      }
    }
  }
}

}  // namespace zv::optimal_group_photo::clone_stamp
